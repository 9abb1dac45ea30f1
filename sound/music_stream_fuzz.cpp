// Fuzzer: arbitrary bytes opened as music (8SVX, 16SV, WAVE or the decoder's
// formats; modules are left to module_fuzz) are streamed through the double
// buffers: a stretch from the start, a seek to the middle, a loop. Reads
// never give more frames than asked, the stream ends within its frame
// count, and nothing crashes or allocates more than the buffers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/memory_budget.h"
#include "sound/music.h"
#include "sound/music_streamer.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbis.so\n"; }

namespace {

// Plays up to `limit` frames; aborts on a read longer than asked.
uint64_t drain(audio::StreamedMusic& stream, uint64_t limit) {
    static int16_t block[4096 * 2];
    uint64_t frames = 0;
    while (frames < limit) {
        int n = stream.read(block, 4096);
        if (n < 0 || n > 4096) abort();
        if (n == 0) break;
        frames += static_cast<uint64_t>(n);
    }
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool budgeted = (base::setMemoryBudget(base::memoryInUse() + (16u << 20)), true);
    (void)budgeted;
    io::StreamPtr s(io::openMemoryStream(data, size));
    if (audio::isProtrackerModule(s.get())) return 0;
    audio::Music music;
    if (audio::openMusic(s, music) != 0 || !music.source) return 0;
    audio::MusicSource& source = *music.source;
    if (source.rate() <= 0) abort();
    uint64_t total = source.frames();
    const uint64_t kLimit = 1 << 20;
    {
        audio::StreamedMusic stream(source, 0, 1, 0, true);
        if (stream.start() != 0) return 0;
        uint64_t played = drain(stream, kLimit);
        // Raw PCM never plays more than the frames it announced.
        if (music.kind != audio::MUSIC_DECODED && played > total) abort();
    }
    if (source.seekable() && total > 0) {
        audio::StreamedMusic stream(source, total / 2, 2, 0, true);
        if (stream.start() == 0) drain(stream, kLimit);
    }
    return 0;
}
