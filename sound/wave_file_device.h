// An audio device that writes what the mixer produces to a WAVE file
// instead of a sound card, pulling in real time (or as fast as it can) on
// its own thread. Chosen with the environment variable LV_SOUND_WAVE.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "platform/audio.h"

namespace audio {

class WaveFileDevice : public platform::AudioDevice {
public:
    // realTime: pace the pulls by the clock, as a sound card would.
    WaveFileDevice(std::string path, bool realTime) : path_(std::move(path)), realTime_(realTime) {}
    ~WaveFileDevice() override { close(); }

    bool open(const platform::AudioFormat& wanted, platform::AudioFill fill, void* user, platform::AudioFormat& got) override;
    void close() override;
    void pause(bool paused) override { paused_ = paused; }
    void lock() override { mutex_.lock(); }
    bool realTime() const { return realTime_; }
    void unlock() override { mutex_.unlock(); }

private:
    void run();
    void writeHeader(uint64_t dataBytes);

    std::string path_;
    bool realTime_;
    std::FILE* file_ = nullptr;
    platform::AudioFill fill_ = nullptr;
    void* user_ = nullptr;
    platform::AudioFormat format_;
    std::atomic<bool> paused_{true};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::thread thread_;
    uint64_t dataBytes_ = 0;
};

}  // namespace audio
