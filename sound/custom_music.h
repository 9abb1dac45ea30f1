// Script-made music: a ring of 16-bit stereo frames that the script fills
// from its FillMusicBuffer callback and the audio thread drains. The sound
// library's event step (sound_events.cpp) installs the hooks below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sound/sample_memory.h"
#include "sound/voice_mixer.h"
#include "vm/vm.h"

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
    // Whether a third of the ring is free (time to ask for more).
    bool wantsData() const { return freeFrames() * 3 >= capacity_; }
    // Script thread: the number of the next request to the handler (1, 2, ...).
    int64_t nextRequest() { return ++requests_; }

private:
    int32_t rate_;
    uint64_t capacity_;
    PcmBuffer memory_;
    int16_t* ring_ = nullptr;
    std::atomic<uint64_t> written_{0}, read_{0};
    int64_t requests_ = 0;
};

// Hooks into the event system. `installed`: whether the script has a
// FillMusicBuffer handler; `request`: calls that handler for `frames` frames
// of the music with this identifier (the `count`th request), inside a
// MusicCallbackScope. It returns the callback's error code; on success the
// callback's message table is left on the stack.
struct MusicCallbackHooks {
    bool (*installed)() = nullptr;
    int32_t (*request)(vm::VmState* L, int32_t id, void* handle, int64_t frames, int64_t count) = nullptr;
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

// For the dispatcher's first step: asks the FillMusicBuffer handler for more
// frames when the playing custom music's ring is a third empty. False when
// nothing was asked; otherwise `error` holds the callback's result.
bool requestCustomMusicData(vm::VmState* L, int32_t& error);

}  // namespace audio
