// Script-made music: a ring of 16-bit stereo frames that the script fills
// from its FillMusicBuffer callback and the audio thread drains. The event
// dispatcher owns the callback; it installs the hooks below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sound/sample_memory.h"
#include "sound/voice_mixer.h"

namespace audio {

class CustomMusicStream : public MusicStream {
public:
    // Holds `capacity` frames (at least the first request of 2 x rate);
    // check ok() after building: the ring comes from the capped PCM memory.
    CustomMusicStream(int32_t rate, uint64_t capacity);
    bool ok() const { return capacity_ > 0; }
    int32_t rate() const override { return rate_; }
    // An empty ring plays silence: custom music ends only when stopped.
    int read(int16_t* stereo, int frames) override;

    // Script thread: frames that fit now, and appending frames (fewer when
    // the ring is full); returns the frames taken.
    uint64_t freeFrames() const;
    uint64_t push(const int16_t* stereo, uint64_t frames);
    uint64_t bufferedFrames() const;

private:
    int32_t rate_;
    uint64_t capacity_;
    PcmBuffer memory_;
    int16_t* ring_ = nullptr;
    std::atomic<uint64_t> written_{0}, read_{0};
};

// Hooks of the event dispatcher. `installed`: whether the script has a
// FillMusicBuffer handler; `request`: asks the handler (through the
// dispatcher) for `frames` frames of the music with this identifier.
struct MusicCallbackHooks {
    bool (*installed)() = nullptr;
    void (*request)(int32_t id, void* handle, int64_t frames) = nullptr;
};
void setMusicCallbackHooks(const MusicCallbackHooks& hooks);
const MusicCallbackHooks& musicCallbackHooks();

// Marks the time the dispatcher runs a music callback: FillMusicBuffer works
// only inside it, PlayMusic and CreateMusic only outside.
class MusicCallbackScope {
public:
    MusicCallbackScope();
    ~MusicCallbackScope();
};
bool insideMusicCallback();

// For the dispatcher, between events: asks the FillMusicBuffer handler for
// more frames when the playing custom music's ring is a third empty.
void requestCustomMusicData();

}  // namespace audio
