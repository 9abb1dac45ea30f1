// Fuzzer: arbitrary bytes as a sample file (the built-in readers, then the
// decoder) give a sample whose size matches its layout, or an error code;
// never a crash or a giant allocation.
#include <cstdint>
#include <cstdlib>

#include "base/memory_budget.h"
#include "sound/sample_memory.h"
#include "sound/sample_readers.h"

// libvorbis (under libsndfile) keeps its header on some broken Ogg files;
// that leak is the library's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small budget: a file that decodes to more fails with ERR_MEM quickly.
    static const bool budgeted = (base::setMemoryBudget(base::memoryInUse() + (64u << 20)), true);
    (void)budgeted;
    io::StreamPtr s(io::openMemoryStream(data, size));
    audio::Sample sample;
    if (audio::readSampleFile(s.get(), sample) != 0) return 0;
    if (sample.pcm.size() % static_cast<size_t>(audio::bytesPerFrame(sample.format))) abort();
    // Raw PCM never gives more data than the file had; codecs expand, but
    // only up to the PCM cap.
    if (sample.pcm.size() > audio::kPcmByteCap) abort();
    uint64_t values = sample.frames() * static_cast<uint64_t>(audio::channelsOf(sample.format));
    if (values) {
        volatile int32_t first = audio::valueAt(sample, 0);
        volatile int32_t last = audio::valueAt(sample, values - 1);
        (void)first;
        (void)last;
    }
    return 0;
}
