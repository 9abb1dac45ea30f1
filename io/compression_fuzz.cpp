// Fuzzer: arbitrary bytes as a compressed-file container must give a result
// code, never a crash, and never leave a destination behind a failure.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "io/compression.h"
#include "tests/support/fuzz_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static io::FuzzPaths paths("lv_compression_fuzz");
    // The first byte chooses whether a valid header is put in front (so that
    // the fuzzer spends its time in the zlib stream) and how far the
    // container sits from the start of the file.
    uint8_t control = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    uint64_t offset = control & 0x0F;
    FILE* f = fopen(paths.src.c_str(), "wb");
    if (!f) abort();
    for (uint64_t i = 0; i < offset; ++i) fputc(0x55, f);
    if (control & 0x80) fwrite("LVZ\0\0\0\0\0", 1, 8, f);
    if (size) fwrite(data, 1, size, f);
    fclose(f);

    int32_t err = io::decompressContainer(paths.src, offset, io::kCompressedAppletMagic, paths.dst);
    if (err != 0 && access(paths.dst.c_str(), F_OK) == 0) abort();  // a failed run must not leave output
    unlink(paths.dst.c_str());
    return 0;
}
