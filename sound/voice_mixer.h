// The eight voices of the audio output and the mixer that the device's fill
// callback runs. Voices hold borrowed pointers to sample PCM: a sample that a
// voice plays is never freed or changed (the commands refuse it).
//
// Threads: the script thread changes voices only while it holds the device
// lock (OutputLock); render() runs on the device's thread with that lock held
// by the device, never allocates and never blocks.
#pragma once

#include <cstdint>

#include "sound/sample.h"

namespace audio {

constexpr int kVoiceCount = 8;

enum VoiceState : int32_t { VOICE_FREE = 1, VOICE_PREPARED = 2, VOICE_PLAYING = 3, VOICE_MUSIC = 4 };

// A stream of 16-bit stereo frames that a music voice plays.
class MusicStream {
public:
    virtual ~MusicStream() = default;
    virtual int32_t rate() const = 0;
    // Writes up to `frames` frames; fewer only at the end of the music, 0
    // once it has ended. Runs on the audio thread: no allocation, no blocking.
    virtual int read(int16_t* stereo, int frames) = 0;
};

// What a voice plays: `passes` passes of the sample, the last one
// `finalFrames` long.
struct VoicePlan {
    const Sample* sample = nullptr;
    int32_t id = 0;
    void* handle = nullptr;
    int64_t passes = 1;
    uint64_t finalFrames = 0;
    int64_t passMs = 0;
    int64_t finalMs = 0;
    int32_t volume = 64;
    int32_t panning = 128;
    int32_t pitch = 8363;
};

// The pass rules of PlaySample: `times` passes, or a play time in ms.
VoicePlan planByPasses(const Sample& s, int64_t times);
VoicePlan planByTime(const Sample& s, int64_t ms, int32_t pitch);

// 16.16 gains: volume 0..64 (64 = 1.0) and the right-hand share of a pan.
inline int64_t volumeGain(int32_t volume) { return static_cast<int64_t>(volume) << 10; }
int64_t panRightGain(int32_t pan);

class VoiceMixer {
public:
    void setOutputRate(int32_t rate) { outputRate_ = rate > 0 ? rate : 1; }
    int32_t outputRate() const { return outputRate_; }
    // The output's master gain in 16.16 (G of the open output x volume / 64).
    void setMasterGain(int64_t gain) { masterGain_ = gain; }
    int64_t masterGain() const { return masterGain_; }

    // The lowest free voice, prepared with the plan; -1 when none is free.
    int prepare(const VoicePlan& plan);
    // Starts every prepared voice at the same frame.
    void startPrepared();
    void freePrepared();
    void stop(const Sample* s);
    void stopAll();
    bool isPlaying(const Sample* s) const;
    void setVolume(const Sample* s, int32_t volume);
    void setPanning(const Sample* s, int32_t pan);
    void setPitch(const Sample* s, int32_t pitch);

    // Music: takes the lowest free voice; -1 when none is free.
    int startMusic(MusicStream* stream, int32_t volume, int32_t id, void* handle);
    void stopMusic(int voice);
    void pauseMusic(int voice, bool paused);
    void setMusicVolume(int voice, int32_t volume);
    bool musicActive(int voice) const;

    int32_t voiceState(int voice) const { return voices_[voice].state; }

    // Mixes `frames` interleaved stereo frames (the device's fill callback).
    void render(int16_t* out, int frames);

private:
    static constexpr int kMusicBlock = 1024;  // frames per half of the double buffer

    struct Voice {
        int32_t state = VOICE_FREE;
        VoicePlan plan;
        int64_t passesStarted = 0;
        uint64_t length = 0;    // frames of the sound now playing
        uint64_t position = 0;  // 32.32 frames into it
        uint64_t step = 0;      // 32.32 source frames per output frame
        int64_t gainLeft = 0, gainRight = 0;
        // Music.
        MusicStream* stream = nullptr;
        bool paused = false;
        int16_t block[2][kMusicBlock * 2];
        int blockFrames[2] = {0, 0};
        int current = 0;
    };

    void setGains(Voice& v, int32_t volume, int32_t pan);
    void setStep(Voice& v, int32_t rate);
    bool nextSound(int index);
    void mixSampleVoice(int index, int64_t* left, int64_t* right, int frames);
    void mixMusicVoice(int index, int64_t* left, int64_t* right, int frames);
    bool refillMusic(Voice& v);

    Voice voices_[kVoiceCount];
    int32_t outputRate_ = 48000;
    int64_t masterGain_ = 0x10000 * 8;
};

}  // namespace audio
