// Argument helpers: every failure raises with the position or key named.
#include "framework/args.h"

#include <cmath>
#include <cstdlib>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "io/virtual_names.h"

namespace fw {
namespace {

// Truncates toward zero; non-negative values keep the low 32 bits of their
// 64-bit form, so 4294967295 becomes 0xFFFFFFFF.
int32_t truncateToInt32(double d) {
    // NaN must go first: the range tests below are false for it, and casting it to an integer is
    // undefined.
    if (std::isnan(d)) return 0;
    // The limit lies just under 2^63, about 9.22e18, so the cast below stays in range; larger
    // values and infinity become -1.
    if (d >= 9.2e18) return static_cast<int32_t>(0xFFFFFFFFu);
    if (d <= -9.2e18) return INT32_MIN;
    int64_t wide = static_cast<int64_t>(d);
    // Going through unsigned drops the high half: 4294967295 gives -1 and 4294967296 gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(wide)));
}

// Parses "n" or "n%" at the start of a text. Returns false when no number is there.
bool parsePercentText(const char* text, double& number, bool& percent) {
    char* end = nullptr;
    number = std::strtod(text, &end);
    // strtod leaves end at the start when it read nothing. Text behind the number is ignored apart
    // from a percent sign directly after it, so "12px" gives 12.
    if (end == text) return false;
    percent = *end == '%';
    return true;
}

// Reads the value at `index` as a number or percentage; `fail` raises the
// caller's error for texts without number and bad percentages.
template <typename Fail>
double numberOrPercent(VmState* L, int index, double base, bool allowOver100, bool* isPercent, Fail fail,
                       int32_t wrongTypeCode) {
    if (isPercent) *isPercent = false;
    int type = vm::vmType(L, index);
    if (type == vm::VT_NIL || type == vm::VT_NONE) return 0;
    if (type == vm::VT_NUMBER) return vm::vmToNumber(L, index);
    // fail has to raise and not return, since the code below goes on as if the value were a
    // string.
    if (type != vm::VT_STRING) fail(wrongTypeCode);
    double number = 0;
    bool percent = false;
    if (!parsePercentText(vm::vmToString(L, index), number, percent)) fail(ERR_PERCENTFORMAT);
    if (!percent) return number;
    if (number < 0 || (!allowOver100 && number > 100)) fail(ERR_PERCENTFORMAT);
    // Without a base the percentage stays a fraction, "50%" giving 0.5 with the flag set; with
    // base 640 it gives 320 and the flag stays false.
    if (base == 0) {
        if (isPercent) *isPercent = true;
        return number / 100.0;
    }
    return base * number / 100.0;
}

// Pushes table[key] (a raw read would skip "__index": option tables are
// read like any other table).
int pushField(VmState* L, int table, const char* key) {
    // Pushing the key shifts relative indexes, so they are made absolute first: -1 with five
    // values on the stack becomes 5. The registry index and those below it are not counted from
    // the top and stay as they are.
    if (table < 0 && table > vm::REGISTRY_INDEX) table = vm::vmGetTop(L) + table + 1;
    vm::vmPushString(L, key);
    vm::vmGetTable(L, table);
    // The value stays on the stack, also when it is nil, so each caller removes it before
    // returning.
    return vm::vmType(L, -1);
}

}  // namespace

void raiseError(VmState* L, int32_t code) { vm::vmFailCommand(L, code); }

void raiseErrorNumber(VmState* L, int32_t code, int64_t number) {
    setErrorNumber(number);
    vm::vmFailCommand(L, code);
}

void raiseErrorText(VmState* L, int32_t code, std::string_view text) {
    setErrorText(text);
    vm::vmFailCommand(L, code);
}

void checkArgCount(VmState* L, int min, int max) {
    int n = vm::vmGetTop(L);
    // Both zero needs its own branch, as the test further down takes a max of 0 for unlimited.
    if (min == 0 && max == 0) {
        if (n > 0) raiseError(L, ERR_TOOMANYARGS);
        return;
    }
    if (n < min) raiseError(L, ERR_MISSINGPARAMTR);
    if (max > 0 && n > max) raiseError(L, ERR_TOOMANYARGS);
}

// Only the count matters, so an explicit nil passes as given. Positions count from 1.
bool hasArg(VmState* L, int index) { return index <= vm::vmGetTop(L); }

// Nil reads as 0 and "12" as 12, while "12a", a boolean or a missing argument ends in the error
// that names the position.
double checkNumber(VmState* L, int index) {
    int type = vm::vmType(L, index);
    if (type == vm::VT_NUMBER) return vm::vmToNumber(L, index);
    if (type == vm::VT_NIL) return 0;
    if (type == vm::VT_STRING && vm::vmIsNumber(L, index)) return vm::vmToNumber(L, index);
    raiseErrorNumber(L, ERR_NUMEXPECTED, index);
}

int32_t checkInteger(VmState* L, int index) { return truncateToInt32(checkNumber(L, index)); }

// The default stands in only for a missing argument; an explicit nil goes through checkNumber and
// gives 0.
double optNumber(VmState* L, int index, double defaultValue) {
    return hasArg(L, index) ? checkNumber(L, index) : defaultValue;
}

bool optFlag(VmState* L, int index, bool defaultValue) {
    if (!hasArg(L, index)) return defaultValue;
    switch (vm::vmType(L, index)) {
    case vm::VT_NIL: return defaultValue;
    case vm::VT_NUMBER: return vm::vmToNumber(L, index) != 0;
    // Only the length counts, so the text "0" is true.
    case vm::VT_STRING: return vm::vmStringLength(L, index) != 0;
    default: return vm::vmToBoolean(L, index) != 0;
    }
}

int32_t optInteger(VmState* L, int index, int32_t defaultValue) {
    return hasArg(L, index) ? checkInteger(L, index) : defaultValue;
}

const char* checkString(VmState* L, int index, size_t* length) {
    int type = vm::vmType(L, index);
    if (type == vm::VT_NIL) {
        if (length) *length = 0;
        return "";
    }
    if (type != vm::VT_STRING && type != vm::VT_NUMBER) raiseErrorNumber(L, ERR_STREXPECTED, index);
    const char* text = vm::vmToString(L, index);
    // Read after the conversion, so the length fits the text a number was turned into: 0.5 gives
    // "0.5" and 3.
    if (length) *length = static_cast<size_t>(vm::vmStringLength(L, index));
    return text;
}

// The view owns nothing; a caller that needs the text after its argument leaves the stack must
// copy it.
std::string_view checkStringView(VmState* L, int index) {
    size_t length = 0;
    const char* text = checkString(L, index, &length);
    return {text, length};
}

// Compares exact types without conversion: a text "5" fails for VT_NUMBER, and so does nil, unlike
// in checkNumber.
void checkType(VmState* L, int index, int type) {
    if (vm::vmType(L, index) == type) return;
    int32_t code = ERR_WRONGDTYPE;
    switch (type) {
    case vm::VT_NUMBER: code = ERR_NUMEXPECTED; break;
    case vm::VT_STRING: code = ERR_STREXPECTED; break;
    case vm::VT_TABLE: code = ERR_TABEXPECTED; break;
    case vm::VT_FUNCTION: code = ERR_FUNCEXPECTED; break;
    default: break;
    }
    raiseErrorNumber(L, code, index);
}

void checkTable(VmState* L, int index) { checkType(L, index, vm::VT_TABLE); }
void checkFunction(VmState* L, int index) { checkType(L, index, vm::VT_FUNCTION); }

double checkNumberOrPercent(VmState* L, int index, double base, bool allowOver100, bool* isPercent) {
    return numberOrPercent(L, index, base, allowOver100, isPercent,
                           [&](int32_t code) { raiseErrorNumber(L, code, index); }, ERR_STRORNUM);
}

// Only an explicit nil asks for an automatic identifier; a missing argument raises through
// checkInteger.
ObjectIdArg readObjectIdArg(VmState* L, int index) {
    if (vm::vmType(L, index) == vm::VT_NIL) return {0, true};
    return {checkInteger(L, index), false};
}

// Anything but a light userdata goes through checkInteger, so 7.9 names the object 7 and nil the
// object 0.
ObjectRef readObjectRef(VmState* L, int index) {
    if (vm::vmType(L, index) == vm::VT_LIGHTUSERDATA) return {0, vm::vmToUserdata(L, index)};
    return {checkInteger(L, index), nullptr};
}

bool getNumberField(VmState* L, int table, const char* key, double& out) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    if (type != vm::VT_NUMBER && !(type == vm::VT_STRING && vm::vmIsNumber(L, -1)))
        raiseErrorText(L, ERR_NUMTABLEARG, key);
    out = vm::vmToNumber(L, -1);
    vm::vmRemove(L, -1);
    return true;
}

bool getIntField(VmState* L, int table, const char* key, int32_t& out) {
    double number = 0;
    if (!getNumberField(L, table, key, number)) return false;
    out = truncateToInt32(number);
    return true;
}

bool getBoolField(VmState* L, int table, const char* key, bool& out) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    out = type == vm::VT_NUMBER ? vm::vmToNumber(L, -1) != 0 : vm::vmToBoolean(L, -1) != 0;
    vm::vmRemove(L, -1);
    return true;
}

bool getIntOrPercentField(VmState* L, int table, const char* key, bool allowOver100, int32_t& out) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    if (type == vm::VT_NUMBER) {
        out = truncateToInt32(vm::vmToNumber(L, -1));
    } else if (type == vm::VT_STRING) {
        double number = 0;
        bool percent = false;
        if (!parsePercentText(vm::vmToString(L, -1), number, percent)) raiseErrorText(L, ERR_PERCENTFORMATSTR, key);
        if (percent && (number < 0 || (!allowOver100 && number > 100))) raiseErrorText(L, ERR_PERCENTFORMATSTR, key);
        // The sign carries the unit: "25%" gives -25 and "25" gives 25. Percentages below zero
        // were refused above, so a percent result is never positive.
        out = percent ? -truncateToInt32(number) : truncateToInt32(number);
    } else {
        raiseErrorText(L, ERR_NUMTABLEARG, key);
    }
    vm::vmRemove(L, -1);
    return true;
}

bool getNumberOrPercentField(VmState* L, int table, const char* key, double base, bool allowOver100, double& out,
                             bool* isPercent) {
    // Nil is caught before numberOrPercent, which would turn it into 0 and hide that the field is
    // absent.
    if (pushField(L, table, key) == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    out = numberOrPercent(L, vm::vmGetTop(L), base, allowOver100, isPercent,
                          [&](int32_t code) { raiseErrorNumber(L, code, -1); }, ERR_STRORNUM);
    vm::vmRemove(L, -1);
    return true;
}

bool getObjectRefField(VmState* L, int table, const char* key, ObjectRef& out) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    if (type == vm::VT_LIGHTUSERDATA) {
        out = {0, vm::vmToUserdata(L, -1)};
    } else if (type == vm::VT_NUMBER || (type == vm::VT_STRING && vm::vmIsNumber(L, -1))) {
        out = {truncateToInt32(vm::vmToNumber(L, -1)), nullptr};
    } else {
        raiseErrorText(L, ERR_NUMTABLEARG, key);
    }
    vm::vmRemove(L, -1);
    return true;
}

bool getStringField(VmState* L, int table, const char* key, bool resolveLinked, std::string& out) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    if (type != vm::VT_STRING && type != vm::VT_NUMBER) raiseErrorText(L, ERR_STRTABLEARG, key);
    // Copied before the value is removed, since the VM's text is only guaranteed while it is on
    // the stack.
    out.assign(vm::vmToString(L, -1), static_cast<size_t>(vm::vmStringLength(L, -1)));
    vm::vmRemove(L, -1);
    if (resolveLinked) out = io::resolveLinkedName(out);
    return true;
}

bool getFourNumbersField(VmState* L, int table, const char* key, double out[4]) {
    int type = pushField(L, table, key);
    if (type == vm::VT_NIL) {
        vm::vmRemove(L, -1);
        return false;
    }
    if (type != vm::VT_TABLE) raiseErrorText(L, ERR_TABEXPECTED, key);
    int field = vm::vmGetTop(L);
    double values[4];
    for (int i = 0; i < 4; ++i) {
        // Keys start at 0, so a list filled at 1 to 4 fails on the first read with
        // ERR_MISSINGPARAMTR.
        vm::vmRawGetIndex(L, field, i);
        int itemType = vm::vmType(L, -1);
        if (itemType == vm::VT_NIL) raiseError(L, ERR_MISSINGPARAMTR);
        if (itemType != vm::VT_NUMBER && !(itemType == vm::VT_STRING && vm::vmIsNumber(L, -1)))
            raiseErrorText(L, ERR_NUMTABLEARG, key);
        values[i] = vm::vmToNumber(L, -1);
        vm::vmRemove(L, -1);
    }
    vm::vmRemove(L, -1);
    // Written only after four good reads, so an error leaves out untouched.
    for (int i = 0; i < 4; ++i) out[i] = values[i];
    return true;
}

void setNumberField(VmState* L, const char* key, double value) {
    vm::vmPushString(L, key);
    vm::vmPushNumber(L, value);
    // Key and value now lie above the table, which puts it at -3; the call takes both off again.
    vm::vmSetTable(L, -3);
}

// A double holds whole numbers exactly up to 2^53; larger ones may be rounded.
void setIntField(VmState* L, const char* key, int64_t value) { setNumberField(L, key, static_cast<double>(value)); }

void setStringField(VmState* L, const char* key, std::string_view value) {
    vm::vmPushString(L, key);
    // The explicit length keeps zero bytes and needs no terminator.
    vm::vmPushBytes(L, value.data(), value.size());
    vm::vmSetTable(L, -3);
}

}  // namespace fw
