// The custom-music ring and the dispatcher's hooks.
#include "sound/custom_music.h"

#include <algorithm>
#include <cstring>

#include "sound/music.h"
#include "sound/notifications.h"

namespace audio {
namespace {

// Both hooks start as null, and requestCustomMusicData asks for nothing until they are set.
MusicCallbackHooks gHooks;
int gCallbackDepth = 0;  // script thread only

}  // namespace

CustomMusicStream::CustomMusicStream(int32_t rate, uint64_t capacity) : rate_(rate), capacity_(capacity) {
    uint64_t bytes = 0;
    // A frame is two 16-bit samples, so 4 bytes. An overflowing size or a failed allocation sets
    // the capacity to 0, which ok() reports.
    if (!mulSize(capacity, 4, bytes) || memory_.allocate(bytes) != 0) capacity_ = 0;
    ring_ = reinterpret_cast<int16_t*>(memory_.data());
}

int CustomMusicStream::read(int16_t* out, int frames) {
    uint64_t r = read_.load(std::memory_order_relaxed);
    // The acquire pairs with the release in push, so the samples of all frames counted here are
    // visible to this thread.
    uint64_t available = written_.load(std::memory_order_acquire) - r;
    uint64_t n = std::min<uint64_t>(available, static_cast<uint64_t>(frames));
    for (uint64_t i = 0; i < n; ++i) {
        // The counters only grow, and the remainder gives the slot: with capacity 1000 and r at
        // 998, three frames come from slots 998, 999 and 0.
        uint64_t at = (r + i) % capacity_;
        out[2 * i] = ring_[2 * at];
        out[2 * i + 1] = ring_[2 * at + 1];
    }
    // Whatever the ring could not supply becomes silence, and the full count is returned so the
    // music does not end.
    std::memset(out + 2 * n, 0, (static_cast<size_t>(frames) - n) * 2 * sizeof(int16_t));
    // Published after the copy, so push cannot overwrite frames still being read.
    read_.store(r + n, std::memory_order_release);
    if (wantsData()) wakeScriptThread();
    return frames;
}

uint64_t CustomMusicStream::bufferedFrames() const { return written_.load() - read_.load(); }

uint64_t CustomMusicStream::freeFrames() const { return capacity_ - bufferedFrames(); }

uint64_t CustomMusicStream::push(const int16_t* stereo, uint64_t frames) {
    uint64_t w = written_.load(std::memory_order_relaxed);
    uint64_t n = std::min(frames, freeFrames());
    for (uint64_t i = 0; i < n; ++i) {
        uint64_t at = (w + i) % capacity_;
        ring_[2 * at] = stereo[2 * i];
        ring_[2 * at + 1] = stereo[2 * i + 1];
    }
    written_.store(w + n, std::memory_order_release);
    return n;
}

void setMusicCallbackHooks(const MusicCallbackHooks& hooks) { gHooks = hooks; }
const MusicCallbackHooks& musicCallbackHooks() { return gHooks; }

// A counter rather than a flag, so leaving a nested scope does not end the outer one.
MusicCallbackScope::MusicCallbackScope() { ++gCallbackDepth; }
MusicCallbackScope::~MusicCallbackScope() { --gCallbackDepth; }
bool insideMusicCallback() { return gCallbackDepth > 0; }

bool requestCustomMusicData(vm::VmState* L, int32_t& error) {
    Music* m = playingMusic();
    // The callback check keeps a handler from being asked again while it runs, and the kind check
    // makes the stream cast below valid. Each false return leaves the error argument untouched.
    if (!m || m->kind != MUSIC_CUSTOM || m->paused || !gHooks.request || insideMusicCallback()) return false;
    if (!gHooks.installed || !gHooks.installed()) return false;
    auto* stream = static_cast<CustomMusicStream*>(m->stream.get());
    if (!stream->wantsData()) return false;
    error = gHooks.request(L, m->id, m->handle, static_cast<int64_t>(stream->freeFrames()), stream->nextRequest());
    return true;
}

}  // namespace audio
