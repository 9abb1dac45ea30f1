// Opening and closing the audio output, and its master gain.
#include "sound/sound_output.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "sound/wave_file_device.h"

namespace audio {
namespace {

// Owns the one audio output and the mixer that feeds it. ensureOutput moves the state from Closed
// to On, or to Off when sound is disabled or the device fails, and Off then stays until
// closeOutput or useOutputDevice resets it. An open device pulls audio by calling fillFromMixer
// with the mixer. Code that touches voices or the gain holds an OutputLock, which locks that same
// device.
enum class OutputState { Closed, On, Off };

struct Output {
    OutputState state = OutputState::Closed;
    bool noSound = false;
    int32_t startupMaster = 30;
    int32_t masterVolume = 64;
    platform::AudioDevice* device = nullptr;
    platform::AudioDevice* override = nullptr;
    std::unique_ptr<WaveFileDevice> waveFile;
    VoiceMixer mixer;
};

Output& output() {
    static Output o;
    return o;
}

void fillFromMixer(void* user, int16_t* out, int frames) { static_cast<VoiceMixer*>(user)->render(out, frames); }

// Scales the base gain by the script's volume. Start-up volume 30 gives a base of 245760, and
// master volume 32 halves it to 122880.
void applyMasterGain() {
    Output& o = output();
    o.mixer.setMasterGain(baseMasterGain() * o.masterVolume / 64);
}

}  // namespace

void configureOutput(bool noSound, int32_t startupMasterVolume) {
    Output& o = output();
    o.noSound = noSound;
    o.startupMaster = std::clamp(startupMasterVolume, 0, 64);
    // Only a closed output changes here. Clearing noSound later does not leave Off by itself;
    // closeOutput does that.
    if (noSound && o.state == OutputState::Closed) o.state = OutputState::Off;
}

bool ensureOutput() {
    Output& o = output();
    if (o.state != OutputState::Closed) return o.state == OutputState::On;
    // Off is set before anything can fail, so each early return below leaves sound off and later
    // calls do not try again.
    o.state = OutputState::Off;
    if (o.noSound) return false;
    platform::AudioDevice* device = o.override;
    if (!device) {
        if (const char* path = std::getenv("LV_SOUND_WAVE"); path && *path) {
            const char* fast = std::getenv("LV_SOUND_WAVE_FAST");
            // Fast mode needs a value that is not empty and does not start with 0; otherwise the
            // file is paced in real time.
            o.waveFile = std::make_unique<WaveFileDevice>(path, !(fast && *fast && *fast != '0'));
            device = o.waveFile.get();
        } else {
            // The null backend's device plays only when a test pulls it:
            // for a real run it is no sound at all.
            const platform::Backend& backend = platform::activeBackend();
            if (std::string_view(backend.name) == "null") return false;
            device = &backend.audio();
        }
    }
    platform::AudioFormat wanted{kOutputRate, 2, 1024}, got;
    if (!device->open(wanted, fillFromMixer, &o.mixer, got)) return false;
    // The mixer writes interleaved stereo, so another channel count is refused. The rate may
    // differ from the wanted one, as the mixer takes whatever the device reports.
    if (got.channels != 2) {
        device->close();
        return false;
    }
    o.device = device;
    o.mixer.setOutputRate(got.rate);
    o.masterVolume = 64;
    applyMasterGain();
    o.state = OutputState::On;
    // Playback starts last, once the rate, gain and state are set.
    device->pause(false);
    return true;
}

bool outputIsOn() { return output().state == OutputState::On; }

bool outputPullsOffline() {
    const Output& o = output();
    // True only with an open device that is either the override or a WAVE file not paced in real
    // time.
    return o.device && (o.device == o.override || (o.waveFile && !o.waveFile->realTime()));
}

void useOutputDevice(platform::AudioDevice* device) {
    closeOutput();
    Output& o = output();
    o.override = device;
    o.state = OutputState::Closed;
}

void closeOutput() {
    Output& o = output();
    if (o.device) {
        o.device->pause(true);
        o.device->close();
    }
    o.mixer.stopAll();
    // The pointer may refer to the WAVE device, so it is cleared before that object is destroyed.
    o.device = nullptr;
    o.waveFile.reset();
    o.state = o.noSound ? OutputState::Off : OutputState::Closed;
}

VoiceMixer& voiceMixer() { return output().mixer; }

void setMasterVolume(int32_t volume) {
    OutputLock lock;
    output().masterVolume = std::clamp(volume, 0, 64);
    applyMasterGain();
}

int32_t masterVolume() { return output().masterVolume; }

int64_t baseMasterGain() { return static_cast<int64_t>(output().startupMaster) * 8192; }

// The device is remembered so that the destructor unlocks the one that was locked. Without an open
// device the lock does nothing.
OutputLock::OutputLock() : device_(output().device) {
    if (device_) device_->lock();
}

OutputLock::~OutputLock() {
    if (device_) device_->unlock();
}

}  // namespace audio
