// Command libraries: command and constant tables, their registration into the
// VM, the library list, constant lookup, the runtime-option channel and the
// export files of the command line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/constant_tables.h"
#include "vm/vm.h"

namespace fw {

using vm::VmState;

// One row of a command table: the name as documented ("LoadBrush") and its handler.
struct CommandRow {
    const char* name;
    vm::NativeFunction handler;
};

// Lower-cases with the Latin-1 folding: A-Z and 0xC0-0xDD (but 0xD7) move up by 0x20.
std::string normalizeName(std::string_view name);

// Stores every command under its normalised name with a raw set: into the
// table on top of the stack, or, when tableName is given, into that table of
// the globals (created when missing). The stack stays balanced.
void registerCommands(VmState* L, const char* tableName, std::span<const CommandRow> commands);

// The library list, in registration order, for the command export.
int32_t addLibraryEntry(std::span<const CommandRow> commands, std::string_view name);
// The name of a command as its table writes it ("LoadBrush" for "loadbrush");
// the given name when no library has it.
std::string documentedCommandName(std::string_view name);
void clearLibraryEntries();

// Stores constant rows into registry "constants" (user false) or "userconstants".
int32_t registerConstants(VmState* L, std::span<const ConstantRow> rows, bool user);
// Registers one constant, for the applet's own constants.
void registerConstant(VmState* L, std::string_view name, bool user, double number, const char* text);

struct ConstantLookup {
    bool isText = false;
    double number = 0;
    std::string text;
};
// Looks a name up in "constants", then in "userconstants".
bool lookupConstant(VmState* L, std::string_view name, ConstantLookup& out);
// Parses "#NAME" at the start of text; `length` receives the name length + 2.
int32_t parseConstantReference(VmState* L, std::string_view text, size_t& length, ConstantLookup& out);

// The runtime-option channel. Options owned by the framework:
enum RuntimeOption : int32_t {
    RTO_EVENTTIMEOUT = 1,
    RTO_QUIET = 2,
    RTO_PRELOADING = 6,
    RTO_CALLBACKNESTING = 11,
    RTO_EXITONERROR = 12,
    RTO_REPORTPOSITION = 23,
};
// A handler returns true when it accepted the option.
using RuntimeOptionSetter = bool (*)(VmState* L, int32_t option, intptr_t value);
using RuntimeOptionGetter = bool (*)(VmState* L, int32_t option, intptr_t* value);
void addRuntimeOptionSetter(RuntimeOptionSetter setter);
void addRuntimeOptionGetter(RuntimeOptionGetter getter);
// Returns whether some owner handled the option.
bool setRuntimeOption(VmState* L, int32_t option, intptr_t value);
bool getRuntimeOption(VmState* L, int32_t option, intptr_t& value);
intptr_t runtimeOption(int32_t option);  // framework-owned options only
void clearRuntimeOptionHandlers();

// EXPORTCOMMANDS and EXPORTCONSTANTS. Return 0 or an error code.
int32_t exportCommands(const std::string& path);
int32_t exportConstants(VmState* L, const std::string& path);

}  // namespace fw
