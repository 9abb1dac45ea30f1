// The audio device of a backend: one stream of interleaved signed 16-bit
// frames, pulled from the mixer by the device's own thread.
#pragma once

#include <cstdint>

namespace platform {

struct AudioFormat {
    int rate = 44100;
    int channels = 2;
    int frames = 1024;  // frames per block the device pulls
};

// Fills `frames` frames; runs on the device's thread and must not block.
using AudioFill = void (*)(void* user, int16_t* out, int frames);

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // Opens the device paused; `got` receives the format it really runs at.
    // False when no device can be opened (the player then runs without sound).
    virtual bool open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) = 0;
    virtual void close() = 0;
    virtual void pause(bool paused) = 0;
    // Keeps the fill function from running while the script thread changes
    // what it reads; hold it briefly.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

}  // namespace platform
