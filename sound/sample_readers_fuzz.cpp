// Fuzzer: arbitrary bytes as a sample file give a sample whose size matches
// its layout, or an error code; never a crash or a giant allocation.
#include <cstdint>
#include <cstdlib>

#include "sound/sample_readers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    io::StreamPtr s(io::openMemoryStream(data, size));
    audio::Sample sample;
    if (audio::readSampleFile(s.get(), sample) != 0) return 0;
    if (sample.pcm.size() % static_cast<size_t>(audio::bytesPerFrame(sample.format))) abort();
    if (sample.pcm.size() > size) abort();  // never more data than the file had
    uint64_t values = sample.frames() * static_cast<uint64_t>(audio::channelsOf(sample.format));
    if (values) {
        volatile int32_t first = audio::valueAt(sample, 0);
        volatile int32_t last = audio::valueAt(sample, values - 1);
        (void)first;
        (void)last;
    }
    return 0;
}
