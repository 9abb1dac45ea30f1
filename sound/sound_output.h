// The audio output: opened on the first command that needs it, from the
// chosen backend's device, or a WAVE file when LV_SOUND_WAVE names one. When
// nothing can be opened (no sound card, -nosound) sound stays off for the
// rest of the run and the sound commands do nothing and succeed.
//
// LV_SOUND_WAVE=FILE     write the mix to FILE (16-bit stereo WAVE) instead
//                        of playing it; paced in real time
// LV_SOUND_WAVE_FAST=1   with LV_SOUND_WAVE: pull as fast as the mixer runs
#pragma once

#include <cstdint>

#include "platform/audio.h"
#include "sound/voice_mixer.h"

namespace audio {

constexpr int32_t kOutputRate = 48000;

// From the command line: -nosound, and the start-up master volume (0..64).
void configureOutput(bool noSound, int32_t startupMasterVolume);

// Opens the output if it is not open yet; false while sound is off.
bool ensureOutput();
bool outputIsOn();
// Uses this device instead of the backend's (tests: the null device's
// offline pull). Closes an open output first. Such a device is pulled by
// its caller, as is the fast WAVE-file output: nothing plays in real time,
// and streamed music refills its buffers inside the pull (outputPullsOffline).
void useOutputDevice(platform::AudioDevice* device);
void closeOutput();
bool outputPullsOffline();

VoiceMixer& voiceMixer();

// The script-visible master volume 0..64; the gain is G x volume / 64.
void setMasterVolume(int32_t volume);
int32_t masterVolume();
// G in 16.16: the start-up master volume times 8192.
int64_t baseMasterGain();

// Holds the device's lock while the script thread changes voices.
class OutputLock {
public:
    OutputLock();
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

private:
    platform::AudioDevice* device_;
};

}  // namespace audio
