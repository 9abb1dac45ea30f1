// Argument helpers of command handlers: arity, typed positional readers,
// number-or-percent values, object identifiers, and option-table fields.
// Every reader raises its error through the VM at once (the handler never
// sees a failed read return); only an absent table field returns false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vm/vm.h"

namespace fw {

using vm::VmState;

// How a command receives an object identifier: a number (handle null), or
// the handle of an object with automatic identifier (id 0).
struct ObjectRef {
    int32_t id = 0;
    void* handle = nullptr;
};

// How a creating command receives the identifier of its new object; isNil
// asks for an automatic identifier.
struct ObjectIdArg {
    int32_t id = 0;
    bool isNil = false;
};

// Ends the running command with an error code, exactly as if the handler had
// returned it: the error policy (exit on error, the error callback) applies.
[[noreturn]] void raiseError(VmState* L, int32_t code);
// Raises a code whose message names an argument position or a number.
[[noreturn]] void raiseErrorNumber(VmState* L, int32_t code, int64_t number);
// Raises a code whose message names a text (file name, key, ...).
[[noreturn]] void raiseErrorText(VmState* L, int32_t code, std::string_view text);

// max < 0: unlimited; min = max = 0: no argument at all.
void checkArgCount(VmState* L, int min, int max);
double checkNumber(VmState* L, int index);
// Truncated toward zero; 4294967295 keeps the bit pattern 0xFFFFFFFF.
int32_t checkInteger(VmState* L, int index);
double optNumber(VmState* L, int index, double defaultValue);
int32_t optInteger(VmState* L, int index, int32_t defaultValue);
// A flag by the script's truth rule: 0, the empty string, nil and false are
// false (scripts pass True and False as 1 and 0); absent or nil gives the default.
bool optFlag(VmState* L, int index, bool defaultValue);
// A string, a number (converted with "%.14g") or Nil (""). The text lives as
// long as the argument stays on the stack.
const char* checkString(VmState* L, int index, size_t* length = nullptr);
std::string_view checkStringView(VmState* L, int index);
void checkTable(VmState* L, int index);
void checkFunction(VmState* L, int index);
void checkType(VmState* L, int index, int type);
// Whether the argument at index was given (index <= top).
bool hasArg(VmState* L, int index);

// A number, or a text "n" or "n%". A percentage must be >= 0 and, unless
// allowOver100, <= 100; with base 0 it is returned as a fraction and
// *isPercent is set, otherwise as base * percent / 100.
double checkNumberOrPercent(VmState* L, int index, double base, bool allowOver100, bool* isPercent = nullptr);

ObjectIdArg readObjectIdArg(VmState* L, int index);
ObjectRef readObjectRef(VmState* L, int index);

// Option-table fields. `table` is a stack index; keys are lower case. Each
// returns false and leaves `out` alone when the field is Nil.
bool getIntField(VmState* L, int table, const char* key, int32_t& out);
bool getNumberField(VmState* L, int table, const char* key, double& out);
// A number, or a text with a number; "n%" gives -n.
bool getIntOrPercentField(VmState* L, int table, const char* key, bool allowOver100, int32_t& out);
bool getNumberOrPercentField(VmState* L, int table, const char* key, double base, bool allowOver100, double& out,
                             bool* isPercent = nullptr);
bool getObjectRefField(VmState* L, int table, const char* key, ObjectRef& out);
// With resolveLinked, a name that was linked into the applet becomes its virtual-file name.
bool getStringField(VmState* L, int table, const char* key, bool resolveLinked, std::string& out);
// A table holding numbers at the keys 0, 1, 2 and 3.
bool getFourNumbersField(VmState* L, int table, const char* key, double out[4]);
bool getBoolField(VmState* L, int table, const char* key, bool& out);

// Writers into the table on top of the stack (metamethods apply).
void setIntField(VmState* L, const char* key, int64_t value);
void setNumberField(VmState* L, const char* key, double value);
void setStringField(VmState* L, const char* key, std::string_view value);

}  // namespace fw
