// Streamed music: a music source decoded a block at a time into two
// buffers that the mixer's music voice drains, so memory stays the same
// whatever the length of the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sound/music_source.h"
#include "sound/sample_memory.h"
#include "sound/voice_mixer.h"

namespace audio {

/*
 * Double buffering. Each buffer is Empty or Full. The filler (the streaming
 * thread, or the reader itself when `synchronous`) takes the buffers in turn,
 * fills an Empty one from the source and publishes it Full; the reader (the
 * audio thread) drains them in the same turn and hands each back Empty. The
 * state is the only thing both sides touch, with release/acquire ordering,
 * so the reader never waits and never allocates. Only the filler touches the
 * source and the run count. A Full buffer marked `last` ends the music once
 * drained. A reader that finds its next buffer still Empty plays silence (an
 * underrun) instead of waiting.
 *
 * Synchronous streams (offline pulls in tests, the fast WAVE-file output)
 * have no thread and refill inside read(), so their output does not depend
 * on timing.
 */
class StreamedMusic : public MusicStream {
public:
    static constexpr int kBufferFrames = 16384;
    static constexpr int kBuffers = 2;
    // What one playing music holds in its buffers.
    static constexpr uint64_t kBufferBytes = static_cast<uint64_t>(kBufferFrames) * 4 * kBuffers;

    // Plays the source from `startFrame` for `runs` runs in all (0: until
    // stopped), `runsDone` of them already played. The source must outlive
    // this object and is not touched by anyone else meanwhile.
    StreamedMusic(MusicSource& source, uint64_t startFrame, int64_t runs, int64_t runsDone, bool synchronous);
    ~StreamedMusic() override;
    StreamedMusic(const StreamedMusic&) = delete;
    StreamedMusic& operator=(const StreamedMusic&) = delete;

    // Allocates and fills both buffers, then starts the streaming thread.
    // ERR_MEM when the buffers do not fit the PCM cap.
    int32_t start();

    int32_t rate() const override { return rate_; }
    int read(int16_t* stereo, int frames) override;

    // The source frame the reader has reached, and the runs it has finished.
    uint64_t positionFrame() const { return position_.load(std::memory_order_relaxed); }
    int64_t runsDone() const { return playedRuns_.load(std::memory_order_relaxed); }
    uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    enum : int { EMPTY = 0, FULL = 1 };
    struct Buffer {
        std::atomic<int> state{EMPTY};
        int16_t* frames = nullptr;
        int count = 0;
        uint64_t startFrame = 0;  // of the source, for the position
        int rewindAt = -1;        // where the last new run starts in it (-1: none)
        int rewinds = 0;          // new runs started in it (short files loop often)
        bool last = false;
    };

    void fill(Buffer& b);
    void feed();

    MusicSource& source_;
    int32_t rate_;
    int64_t runs_;
    bool synchronous_;
    PcmBuffer memory_;
    Buffer buffers_[kBuffers];

    // Filler side.
    int filling_ = 0;
    uint64_t nextFrame_;
    uint64_t runFrames_;  // frames of the current run behind the position
    bool ended_ = false;
    int64_t runsDone_;

    // Reader side.
    int playing_ = 0;
    int readAt_ = 0;
    bool finished_ = false;
    bool rewindPassed_ = false;  // in the buffer now played
    std::atomic<uint64_t> position_;
    std::atomic<int64_t> playedRuns_;
    std::atomic<uint64_t> underruns_{0};

    // The streaming thread sleeps on wake_ until the reader frees a buffer.
    std::atomic<uint32_t> wake_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace audio
