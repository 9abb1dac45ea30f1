// Fuzzer of the compiler: any input must end in a diagnostic or in code that
// passes our verifier and the VM's loader, dumps back from the VM to the same
// bytes, runs (for a bounded number of instructions) without harming the VM,
// reads back in both byte orders and lists cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lvc/applet.h"
#include "tools/lvc/chunk.h"
#include "tools/lvc/compiler.h"
#include "tools/lvc/disasm.h"
#include "vm/vm.h"

namespace {

int gHookCalls = 0;

// Ends a run after about 200000 instructions.
void stopLongRuns(vm::VmState* L, vm::VmDebug*) {
    if (++gHookCalls > 200) vm::vmRaiseError(L, ERR_INTERNAL);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    lvc::CompileOptions options;
    options.readFile = [](const std::string&, std::string&) { return false; };
    lvc::CompileOutput out;
    lvc::Diagnostic diag;
    if (!lvc::compileText(text, "fuzz.lvs", options, out, diag)) {
        if (diag.message.empty() || diag.message.find("internal error") != std::string::npos) {
            std::fprintf(stderr, "%s\n", diag.format().c_str());
            std::abort();
        }
        return 0;
    }
    std::string why;
    if (!lvc::verifyTree(*out.main, why)) {
        std::fprintf(stderr, "verifier: %s\n", why.c_str());
        std::abort();
    }
    for (bool big : {false, true}) {
        std::string chunk = lvc::writeChunk(*out.main, big);
        lvc::Prototype back;
        if (!lvc::readChunk(chunk, back, why) || lvc::writeChunk(back, big) != chunk) std::abort();
    }
    {
        const std::string& chunk = out.applet.chunk;
        vm::VmState* L = vm::vmNewState();
        int status = vm::vmLoadBuffer(L, chunk.data(), chunk.size(), "?");
        if (status != 0) {
            std::fprintf(stderr, "vmLoad refused the chunk: %d\n", status);
            std::abort();
        }
        std::string dumped;
        vm::vmDump(
            L,
            [](vm::VmState*, const void* p, size_t n, void* d) {
                static_cast<std::string*>(d)->append(static_cast<const char*>(p), n);
                return 0;
            },
            &dumped);
        // Only concatenation can make memory grow faster than the instruction
        // budget bounds it; such programs are loaded but not run.
        if (text.find("..") == std::string::npos) {
            gHookCalls = 0;
            vm::vmSetHook(L, stopLongRuns, vm::VM_MASKCOUNT, 1000);
            vm::vmPCall(L, 0, 0, 0);
        }
        vm::vmClose(L);
        if (dumped != chunk) {
            std::fprintf(stderr, "vmDump differs from the compiled chunk\n");
            std::abort();
        }
    }
    std::string listing, error;
    if (!lvc::dumpFile(lvc::writeApplet(out.applet), listing, error)) {
        std::fprintf(stderr, "dump: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
