// Fuzzer: loads arbitrary bytes as a chunk and runs whatever passes the
// verifier under an instruction budget and a memory limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "vm/vm.h"

using namespace vm;

namespace {

constexpr int kCountStep = 1000;
constexpr int kBudgetSteps = 30;  // 30,000 instructions per input

int g_steps;

int toInt(double d) { return d > -1e9 && d < 1e9 ? static_cast<int>(d) : 0; }

void budgetHook(VmState* L, VmDebug* ar) {
    if (ar->event == VM_HOOKCOUNT && ++g_steps > kBudgetSteps) vmRaiseError(L, ERR_USERABORT);
}

int nextItem(VmState* L) {
    vmSetTop(L, 2);
    if (vmType(L, 1) != VT_TABLE) return 0;
    if (vmNext(L, 1)) return 2;
    vmPushNil(L);
    return 1;
}

int setMetatable(VmState* L) {
    if (vmType(L, 1) != VT_TABLE) return ERR_WRONGUSAGE;
    vmSetTop(L, 2);
    if (vmType(L, 2) != VT_TABLE && vmType(L, 2) != VT_NIL) return ERR_TABLEORNIL;
    vmSetMetatable(L, 1);
    return 1;
}

// Returns its first argument as an error code, a result count or a jump.
int anything(VmState* L) {
    int n = toInt(vmToNumber(L, 1));
    if (n == -1 || n == -2) {
        vmSetJumpOffset(L, toInt(vmToNumber(L, 2)));
        return n;
    }
    if (n >= 1000) return n;
    int top = vmGetTop(L);
    if (n < 0 || n > top) n = top;
    return n;
}

int concatAll(VmState* L) {
    vmConcat(L, vmGetTop(L) > 3 ? 3 : vmGetTop(L));
    return 1;
}

const char* writeTo(VmState*, const void* p, size_t n, void* d) {
    static_cast<std::string*>(d)->append(static_cast<const char*>(p), n);
    return nullptr;
}

}  // namespace

// Undefined behaviour counts as a finding.
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VmState* L = vmNewState();
    if (!L) return 0;
    vmSetMemoryLimit(L, 1u << 20);  // keeps quadratic string building cheap
    vmShared(L).commandFailed = [](VmState* L, int code) {
        if (code & 1) vmRaiseError(L, code);  // odd codes stop, even ones continue
    };
    struct {
        const char* name;
        NativeFunction fn;
    } natives[] = {{"next", nextItem}, {"setmetatable", setMetatable}, {"f", anything}, {"g", concatAll}};
    for (auto& n : natives) {
        vmPushString(L, n.name);
        vmPushNativeClosure(L, n.fn, 0);
        vmRawSet(L, GLOBALS_INDEX);
    }
    g_steps = 0;
    vmSetHook(L, budgetHook, VM_MASKCOUNT, kCountStep);
    int status = vmLoadBuffer(L, reinterpret_cast<const char*>(data), size, "fuzz");
    if (status == 0) {
        // What loads must survive a dump and reload unchanged.
        std::string dumped;
        vmDump(L, [](VmState* L, const void* p, size_t n, void* d) {
            writeTo(L, p, n, d);
            return 0;
        }, &dumped);
        if (vmLoadBuffer(L, dumped.data(), dumped.size(), "again") != 0) __builtin_trap();
        std::string again;
        vmDump(L, [](VmState* L, const void* p, size_t n, void* d) {
            writeTo(L, p, n, d);
            return 0;
        }, &again);
        if (again != dumped) __builtin_trap();
        vmSetTop(L, -2);
        vmPCall(L, 0, 0, 0);
        vmRequestEnd(L, 0);
    }
    vmClose(L);
    return 0;
}
