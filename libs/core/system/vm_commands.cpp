// System commands that work directly on the VM's values: types, metatables,
// raw access, traversal, unpacking and the collector.
#include <cmath>

#include "framework/args.h"
#include "base/error_codes.h"
#include "framework/registry.h"
#include "libs/core/system/system_handlers.h"

namespace core {
namespace {

// Gives scripts direct access to VM values: types, metatables, raw table access, traversal,
// unpacking and collector settings. Handlers find their arguments from stack index 1 up, leave
// results on top and return how many there are, or return an error code. For loops, cmdPairs hands
// out the global nextitem, while cmdIPairs hands out the global ipairs and serves as both starter
// and step. The two callback traversals share callWithPair and stop at the first non-Nil result.
// Lists are counted from index 0.
constexpr int kMaxUnpack = 2048;

// Pushes the key at index, reading Nil as 0 (tables have no Nil key).
void pushKey(VmState* L, int index) {
    if (vm::vmType(L, index) == vm::VT_NIL) vm::vmPushNumber(L, 0);
    else vm::vmPushValue(L, index);
}

// Calls the function at `function` with the two values on top of the stack
// in protected mode with one result, as a framework callback.
int callWithPair(VmState* L, int function) {
    vm::vmPushValue(L, function);
    // Moves the function below its arguments: a, b, f becomes f, a, b, the order the protected
    // call expects.
    vm::vmInsert(L, -3);
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 1);
    int err = vm::vmPCall(L, 2, 1, 0);
    // Cleared before err is returned, so a callback that fails does not leave the option set.
    fw::setRuntimeOption(L, fw::RTO_CALLBACKNESTING, 0);
    return err;
}

}  // namespace

int cmdGetType(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    vm::vmPushNumber(L, vm::vmType(L, 1));
    return 1;
}

int cmdSetMetaTable(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkTable(L, 1);
    int type = vm::vmType(L, 2);
    // Nil is accepted because it removes the metatable.
    if (type != vm::VT_TABLE && type != vm::VT_NIL) return ERR_TABLEORNIL;
    if (vm::vmGetMetatable(L, 1)) {
        vm::vmPushString(L, "__metatable");
        vm::vmRawGet(L, -2);
        // A non-Nil __metatable field locks the metatable against replacement; the field is read
        // raw, so no metamethod takes part.
        if (vm::vmType(L, -1) != vm::VT_NIL) return ERR_PROTMETATABLE;
        // Drops the old metatable and the Nil field, leaving just the two arguments.
        vm::vmSetTop(L, 2);
    }
    vm::vmPushValue(L, 2);
    vm::vmSetMetatable(L, 1);
    // Leaves the table itself on top as the command's result.
    vm::vmSetTop(L, 1);
    return 1;
}

int cmdGetMetaTable(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    if (!vm::vmGetMetatable(L, 1)) {
        vm::vmPushNil(L);
        return 1;
    }
    vm::vmPushString(L, "__metatable");
    vm::vmRawGet(L, -2);
    // Popping the Nil uncovers the metatable below it, so the result is the __metatable field if
    // there is one, else the metatable.
    if (vm::vmType(L, -1) == vm::VT_NIL) vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    return 1;
}

int cmdRawEqual(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    vm::vmPushNumber(L, vm::vmRawEqual(L, 1, 2) ? 1 : 0);
    return 1;
}

int cmdRawGet(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkTable(L, 1);
    pushKey(L, 2);
    vm::vmRawGet(L, 1);
    return 1;
}

int cmdRawSet(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    fw::checkTable(L, 1);
    // NaN is not equal even to itself and cannot serve as a key, so it is turned away before the
    // write.
    if (vm::vmType(L, 2) == vm::VT_NUMBER && std::isnan(vm::vmToNumber(L, 2))) return ERR_TABLEINDEX;
    pushKey(L, 2);
    vm::vmPushValue(L, 3);
    vm::vmRawSet(L, 1);
    vm::vmSetTop(L, 1);
    return 1;
}

int cmdNextItem(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkTable(L, 1);
    // Pads a missing key with Nil, which starts the traversal. Here Nil is not read as 0, unlike
    // in pushKey.
    vm::vmSetTop(L, 2);
    if (vm::vmNext(L, 1)) return 2;
    vm::vmPushNil(L);
    return 1;
}

int cmdPairs(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    vm::vmPushString(L, "nextitem");
    vm::vmRawGet(L, vm::GLOBALS_INDEX);
    vm::vmPushValue(L, 1);
    vm::vmPushNil(L);
    return 3;
}

int cmdIPairs(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::checkTable(L, 1);
    if (!fw::hasArg(L, 2)) {
        vm::vmPushString(L, "ipairs");
        vm::vmRawGet(L, vm::GLOBALS_INDEX);
        vm::vmPushValue(L, 1);
        // The loop starts at -1 because each step adds 1 first, so the first item read is index 0.
        vm::vmPushNumber(L, -1);
        return 3;
    }
    double next = fw::checkNumber(L, 2) + 1;
    vm::vmPushNumber(L, next);
    // Pushed twice: the table read replaces the upper copy with the value, and the lower one stays
    // as the first result.
    vm::vmPushNumber(L, next);
    vm::vmGetTable(L, 1);
    if (vm::vmType(L, -1) == vm::VT_NIL) return 0;
    return 2;
}

int cmdForEach(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkTable(L, 1);
    fw::checkFunction(L, 2);
    vm::vmPushNil(L);
    while (vm::vmNext(L, 1)) {
        // key, value -> call f(key, value), keep the key for the next step.
        vm::vmPushValue(L, -2);
        // Turns key, value, key into key, key, value. The call uses up the upper pair, and the
        // lowest key survives for vmNext.
        vm::vmInsert(L, -2);
        if (int err = callWithPair(L, 2)) return err;
        if (vm::vmType(L, -1) != vm::VT_NIL) return 1;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
    return 0;
}

int cmdForEachI(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkTable(L, 1);
    fw::checkFunction(L, 2);
    for (int i = 0;; ++i) {
        vm::vmRawGetIndex(L, 1, i);
        if (vm::vmType(L, -1) == vm::VT_NIL) return 0;
        vm::vmPushNumber(L, i);
        // Swaps value and index so the callback receives the index first.
        vm::vmInsert(L, -2);
        if (int err = callWithPair(L, 2)) return err;
        if (vm::vmType(L, -1) != vm::VT_NIL) return 1;
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
    }
}

int cmdUnpack(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    fw::checkTable(L, 1);
    int n = 0;
    while (true) {
        vm::vmRawGetIndex(L, 1, n);
        bool present = vm::vmType(L, -1) != vm::VT_NIL;
        // Each probe is popped again, so counting needs no stack space that grows with the list.
        vm::vmSetTop(L, vm::vmGetTop(L) - 1);
        if (!present) break;
        // 2048 items still pass; the 2049th ends the command with ERR_STACK before anything is
        // unpacked.
        if (++n > kMaxUnpack) return ERR_STACK;
    }
    if (!vm::vmCheckStack(L, n)) return ERR_STACK;
    for (int i = 0; i < n; ++i) vm::vmRawGetIndex(L, 1, i);
    return vm::vmReturnResults(L, n);
}

int cmdGCInfo(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, vm::vmGetGCCount(L));
    vm::vmPushNumber(L, vm::vmGetGCThreshold(L));
    return 2;
}

int cmdCollectGarbage(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    vm::vmSetGCThreshold(L, fw::optInteger(L, 1, 0));
    return 0;
}

}  // namespace core
