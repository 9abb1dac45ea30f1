// Fuzzer: the compressed-file container. Arbitrary bytes must give a result
// code, never a crash, and never leave a destination behind a failure; what
// compressContainer packed must inflate back unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "io/compression.h"
#include "tests/support/fuzz_paths.h"

namespace {

// The first input byte steers the run, so that the fuzzer spends its time
// inside the inflate paths rather than on headers it rarely gets right.
enum Control : uint8_t {
    kOffsetMask = 0x0F,  // how far the container sits from the start of the file
    kRawDeflate = 0x10,  // the data is a raw deflate stream: a zlib header goes in front
    kRoundTrip = 0x20,   // the data is packed first and must come back unchanged
    kSmallLimit = 0x40,  // the output may hold 4 KiB at most
    kValidHeader = 0x80, // the container's magic and reserved bytes go in front
};

void writeFile(const std::string& path, const uint8_t* data, size_t size, uint8_t control) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    for (int i = 0; i < (control & kOffsetMask); ++i) fputc(0x55, f);
    if (control & kValidHeader) fwrite("LVZ\0\0\0\0\0", 1, 8, f);
    if (control & kRawDeflate) fwrite("\x78\x9c", 1, 2, f);  // deflate, 32 KiB window, no dictionary
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[16384];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    return bytes;
}

void roundTrip(const core::FuzzPaths& paths, const std::string& packed, const uint8_t* data, size_t size) {
    FILE* f = fopen(paths.src.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    if (io::compressContainer(paths.src, packed, io::kPackMagic) != 0) abort();
    uint64_t written = 0;
    if (io::decompressContainer(packed, 0, io::kPackMagic, paths.dst, &written) != 0) abort();
    std::vector<uint8_t> back = readFile(paths.dst);
    if (written != size || back.size() != size || (size && memcmp(back.data(), data, size) != 0)) abort();
    unlink(packed.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static core::FuzzPaths paths("lv_compression_fuzz");
    static const std::string packed = paths.src + ".packed";
    uint8_t control = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (control & kRoundTrip) {
        roundTrip(paths, packed, data, size);
    } else {
        writeFile(paths.src, data, size, control);
        uint64_t limit = (control & kSmallLimit) ? 4096 : io::kNoOutputLimit;
        uint64_t written = 0;
        int32_t err = io::decompressContainer(paths.src, control & kOffsetMask, io::kCompressedAppletMagic,
                                              paths.dst, &written, limit);
        if (err != 0 && access(paths.dst.c_str(), F_OK) == 0) abort();  // a failed run must not leave output
        if (written > limit) abort();
    }
    unlink(paths.dst.c_str());
    return 0;
}
