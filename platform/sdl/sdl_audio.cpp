// SDL2 audio: one device pulling signed 16-bit frames from the mixer.
#include "platform/sdl/sdl_parts.h"

#include <SDL.h>

namespace platform {
namespace {

// SDL calls this on its audio thread whenever the device needs more sound. The length comes in
// bytes, so 4096 bytes of stereo make 4096 / (2 * 2) = 1024 frames.
void pullFromMixer(void* userdata, Uint8* stream, int len) {
    auto* device = static_cast<SdlAudioDevice*>(userdata);
    int frames = len / static_cast<int>(sizeof(int16_t) * static_cast<size_t>(device->channels));
    device->fill(device->user, reinterpret_cast<int16_t*>(stream), frames);
}

}  // namespace

bool SdlAudioDevice::open(const AudioFormat& wanted, AudioFill fillFn, void* userData, AudioFormat& got) {
    // Closing first ends an earlier device's callback; it also clears fill and user, so both must
    // be assigned after it.
    close();
    if (!fillFn) return false;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    fill = fillFn;
    user = userData;
    SDL_AudioSpec want{}, have{};
    want.freq = wanted.rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(wanted.channels);
    want.samples = static_cast<Uint16>(wanted.frames);
    want.callback = pullFromMixer;
    want.userdata = this;
    channels = wanted.channels;
    // Only rate and buffer size may differ from the request; SDL converts the rest, so the
    // callback can rely on the wanted channel count. The device starts paused.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device_ == 0) {
        fill = nullptr;
        return false;
    }
    got.rate = have.freq;
    got.channels = have.channels;
    got.frames = have.samples;
    return true;
}

void SdlAudioDevice::close() {
    // SDL waits for a running callback before this returns, so fill and user may only be cleared
    // afterwards.
    if (device_) SDL_CloseAudioDevice(device_);
    device_ = 0;
    fill = nullptr;
    user = nullptr;
}

void SdlAudioDevice::pause(bool paused) {
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void SdlAudioDevice::lock() {
    if (device_) SDL_LockAudioDevice(device_);
}

void SdlAudioDevice::unlock() {
    if (device_) SDL_UnlockAudioDevice(device_);
}

}  // namespace platform
