// System commands for debugging and the error policy.
#include <string>

#include "framework/args.h"
#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "framework/error_context.h"
#include "framework/error_report.h"
#include "framework/registry.h"
#include "framework/value_text.h"
#include "libs/core/system/system_handlers.h"

namespace core {
namespace {

// A script flag: a number (0 is off), a boolean, or Nil (off).
bool checkFlag(VmState* L, int index) {
    // Booleans are handled before checkNumber, so True works as well as 1.
    if (vm::vmType(L, index) == vm::VT_BOOLEAN) return vm::vmToBoolean(L, index) != 0;
    return fw::checkNumber(L, index) != 0;
}

}  // namespace

// Takes any number of arguments, hence no count check. The values are joined by single spaces, and
// a call without arguments prints an empty line.
int cmdDebugPrint(VmState* L) {
    int n = vm::vmGetTop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) line += ' ';
        line += fw::valueToText(L, i);
    }
    line += '\n';
    // The line is complete, with its line break, before it is written in a single call.
    fw::writeDebugText(line);
    return 0;
}

int cmdDebugOutput(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    vm::vmShared(L).trace = checkFlag(L, 1);
    return 0;
}

int cmdAssert(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int type = vm::vmType(L, 1);
    // Nil and the number 0 fail. The type is tested before the value, so a text such as "0" is not
    // converted and passes.
    if (type == vm::VT_NIL || (type == vm::VT_NUMBER && vm::vmToNumber(L, 1) == 0)) return ERR_ASSERTFAILED;
    // Hands the tested value back, so the call can stand inside an expression.
    vm::vmPushValue(L, 1);
    return 1;
}

int cmdEnd(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // This only requests the end; the handler itself still returns normally, with no results.
    vm::vmRequestEnd(L, 1);
    return 0;
}

int cmdError(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // The text is stored first, because the returned code alone does not carry it.
    fw::setErrorText(fw::checkStringView(L, 1));
    return ERR_ERRORCALLED;
}

int cmdGetErrorName(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string text = fw::formatError(fw::checkInteger(L, 1));
    vm::vmPushBytes(L, text.data(), text.size());
    return 1;
}

int cmdGetLastError(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // Reading does not reset the stored error, so a second call without an error in between gives
    // the same number.
    vm::vmPushNumber(L, vm::vmShared(L).lastError);
    return 1;
}

int cmdExitOnError(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    bool on = checkFlag(L, 1);
    // The option cannot be switched off while a callback is installed. Together with the opposite
    // check in cmdRaiseOnError this keeps a callback and a switched-off option from existing side
    // by side.
    if (!on && fw::hasErrorCallback()) return ERR_WRONGUSAGE;
    fw::setRuntimeOption(L, fw::RTO_EXITONERROR, on ? 1 : 0);
    return 0;
}

int cmdRaiseOnError(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // A callback is accepted only while exit on error is on; see cmdExitOnError for the other half
    // of this rule.
    if (fw::runtimeOption(fw::RTO_EXITONERROR) == 0) return ERR_WRONGUSAGE;
    int type = vm::vmType(L, 1);
    // Nil skips the function check but is still passed on to setErrorCallback.
    if (type != vm::VT_NIL) fw::checkFunction(L, 1);
    fw::setErrorCallback(L, 1);
    return 0;
}

int cmdGetConstant(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    size_t length = 0;
    fw::ConstantLookup value;
    if (int32_t err = fw::parseConstantReference(L, fw::checkStringView(L, 1), length, value)) return err;
    // A constant is either text or a number, and the script receives it in its own type.
    if (value.isText) vm::vmPushBytes(L, value.text.data(), value.text.size());
    else vm::vmPushNumber(L, value.number);
    return 1;
}

}  // namespace core
