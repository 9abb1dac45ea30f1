// Fuzzer: DecompressFile through the dos library on arbitrary files must give
// a result code and never leave a destination behind a failure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libs/core/dos/dos_handlers.h"
#include "libs/core/dos/dos_library.h"
#include "tests/support/fuzz_paths.h"
#include "vm/vm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static core::FuzzPaths paths("lv_decompress_fuzz");
    static vm::VmState* L = [] {
        vm::VmState* s = vm::vmNewState();
        vm::vmPushValue(s, vm::GLOBALS_INDEX);
        if (core::registerDosLibrary(s) != 0) abort();
        vm::vmSetTop(s, 0);
        return s;
    }();
    // The first byte puts a valid header in front, so that the time goes to the zlib stream.
    bool header = size > 0 && (data[0] & 1);
    if (size > 0) {
        ++data;
        --size;
    }
    FILE* f = fopen(paths.src.c_str(), "wb");
    if (!f) abort();
    if (header) fwrite("LVPK\0\0\0\0", 1, 8, f);
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    vm::vmSetTop(L, 0);
    vm::vmPushNativeClosure(L, core::cmdDecompressFile, 0);
    vm::vmPushString(L, paths.src.c_str());
    vm::vmPushString(L, paths.dst.c_str());
    int err = vm::vmPCall(L, 2, 0, 0);
    if (err != 0 && access(paths.dst.c_str(), F_OK) == 0) abort();  // a failed run must not leave output
    unlink(paths.dst.c_str());
    return 0;
}
