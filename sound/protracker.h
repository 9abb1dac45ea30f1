// Protracker (M.K.) modules: the loader, which checks every count and length
// against the file, and the player, which renders 16-bit stereo at 48000 Hz
// from a mixer running at twice that rate.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "io/stream.h"
#include "sound/sample_memory.h"
#include "sound/voice_mixer.h"

namespace audio {

extern const int16_t kModPeriods[16][36];
extern const uint8_t kModSine[32];

constexpr int kModChannels = 4;
constexpr int kModRows = 64;
constexpr int32_t kModRate = 48000;

struct ModInstrument {
    std::string name;
    uint32_t offset = 0;  // into the sample data
    uint32_t length = 0;  // bytes
    int32_t finetune = 0;  // 0..15; 8..15 are -8..-1
    int32_t volume = 0;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;  // bytes; a loop plays only when > 2
};

struct Module {
    std::string title;
    ModInstrument instruments[31];
    int32_t songLength = 1;
    uint8_t orders[128] = {};
    int32_t patternCount = 0;
    PcmBuffer file;  // the whole file: patterns and sample data point into it
    uint32_t patternOffset = 1084;
    uint32_t sampleOffset = 0;
    // Whether a pattern holds EFx with x > 0 (invert loop), which rewrites
    // sample bytes while playing: each player then works on its own copy.
    bool invertsLoops = false;

    const uint8_t* cell(int pattern, int row, int channel) const {
        return file.data() + patternOffset + (static_cast<uint32_t>(pattern) * kModRows + static_cast<uint32_t>(row)) * 16 +
               static_cast<uint32_t>(channel) * 4;
    }
};

// Whether the stream holds "M.K." at offset 1080 (the position is restored).
bool isProtrackerModule(io::Stream* s);
// ERR_NOTPROTRACKER for a file that is not an M.K. module or whose patterns
// do not fit; sample lengths are cut to the data the file really holds.
int32_t loadModule(io::Stream* s, Module& out);
int32_t loadModule(const uint8_t* data, size_t size, Module& out);

class ModulePlayer : public MusicStream {
public:
    // runs: how often the song plays; 0 = until stopped.
    explicit ModulePlayer(const Module& module, int64_t runs = 1);

    int32_t rate() const override { return kModRate; }
    int read(int16_t* stereo, int frames) override;

    // Back to the start of the song, as new.
    void rewind();
    // Advances the song by whole ticks without mixing; the output frames done.
    int64_t skipFrames(int64_t frames);
    bool ended() const { return ended_; }
    int32_t row() const { return shownRow_.load(std::memory_order_relaxed); }
    int32_t order() const { return shownOrder_.load(std::memory_order_relaxed); }
    int64_t runsDone() const { return runsDone_.load(std::memory_order_relaxed); }
    int64_t framesDone() const { return mixFrames_ / 2; }
    bool filterOn() const { return filter_; }
    // The sample bytes this player plays (its own copy when the song inverts loops).
    const int8_t* instrumentData(int instrument) const {
        return reinterpret_cast<const int8_t*>(sampleBytes() + module_.instruments[instrument - 1].offset);
    }
    // Rows and orders started since forgetSeen: the script thread waits on
    // these, because one rendered block can pass several rows.
    void forgetSeen() {
        rowsSeen_.store(0);
        ordersSeen_[0].store(0);
        ordersSeen_[1].store(0);
    }
    bool rowSeen(int32_t row) const { return row >= 0 && row < 64 && ((rowsSeen_.load() >> row) & 1); }
    bool orderSeen(int32_t order) const { return order >= 0 && order < 128 && ((ordersSeen_[order >> 6].load() >> (order & 63)) & 1); }

    // Upper bound of rows in one run: jumps and loops that never reach the
    // end of the song are cut here.
    static constexpr int64_t kMaxRowsPerRun = 128 * 64 * 16;

private:
    struct Channel {
        const int8_t* data = nullptr;
        uint32_t length = 0, loopStart = 0, loopLength = 0;
        uint32_t end = 0;  // where the sample now ends or wraps
        uint32_t position = 0;  // 14 fraction bits
        uint32_t delta = 0;
        bool active = false, looped = false;
        int32_t instrument = 0, finetune = 0, volume = 0, period = 0;
        int32_t outPeriod = 0, outVolume = 0;
        int32_t effect = 0, param = 0, notePeriod = 0;
        int32_t portaTarget = 0, portaSpeed = 0;
        int32_t vibSpeed = 0, vibDepth = 0, vibPos = 0, vibWave = 0;
        int32_t tremSpeed = 0, tremDepth = 0, tremPos = 0, tremWave = 0;
        int32_t glissando = 0, offsetMemory = 0;
        int32_t loopRow = 0, loopCount = 0;
        // Invert loop (EFx): speed x, its accumulator and the byte last
        // inverted, counted from the instrument's start.
        int32_t funkSpeed = 0;
        uint8_t funkAccumulator = 0;
        uint32_t waveStart = 0;
    };

    void resetSong();
    void startRun();
    void tick();
    void readRow();
    void rowEffects(Channel& c);
    void tickEffects(Channel& c);
    void trigger(Channel& c, int32_t period);
    void endOfRow();
    void endRun(bool restartAtTop);
    void updateDelta(Channel& c);
    int32_t vibratoValue(int32_t wave, int32_t position) const;
    void invertLoop(Channel& c);
    const uint8_t* sampleBytes() const { return ownSamples_.size() ? ownSamples_.data() : module_.file.data(); }
    void mix(int32_t* left, int32_t* right, int frames);
    void mixChannelByChannel(int32_t* left, int32_t* right, int frames);

    const Module& module_;
    int64_t runsWanted_;
    std::atomic<int64_t> runsDone_{0};
    bool ended_ = false;
    Channel ch_[kModChannels];
    int32_t speed_ = 6, tempo_ = 125, tickCount_ = 0;
    int32_t order_ = 0, row_ = 0;
    std::atomic<int32_t> shownOrder_{0}, shownRow_{0};
    std::atomic<uint64_t> rowsSeen_{0};
    std::atomic<uint64_t> ordersSeen_[2] = {0, 0};
    int32_t patternDelay_ = 0, delayLeft_ = 0;
    bool repeating_ = false;  // inside a pattern delay's repeats
    bool jump_ = false, break_ = false, loopJump_ = false;
    int32_t jumpOrder_ = 0, breakRow_ = 0, loopRow_ = 0;
    bool songEnd_ = false;
    bool filter_ = false;
    double filterC_ = 0, filterA_ = 0;
    double fx_[2][2] = {}, fy_[2][2] = {};  // [stage][side] previous input and output
    int64_t tickLeft_ = 0;     // mixer frames until the next tick
    int64_t tickRemainder_ = 0;
    int64_t mixFrames_ = 0;
    int64_t rowsThisRun_ = 0;
    bool havePending_ = false;
    int32_t pendingLeft_ = 0, pendingRight_ = 0;
    uint64_t visited_[128] = {};  // rows played in this run, one bit per row
    PcmBuffer ownSamples_;        // the module's bytes, when EFx may change them
};

// The length of one run of the song in ms (ticks counted, nothing mixed).
int64_t moduleDurationMs(const Module& module);

}  // namespace audio
