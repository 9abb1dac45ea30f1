// The double-buffered music stream and its streaming thread.
#include "sound/music_streamer.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"

namespace audio {

// Plays a music source through a fixed pair of buffers. start() allocates and fills both, then
// feed() refills them on its own thread while read() drains them; a synchronous stream refills
// inside read() instead. Both sides walk the pair in the same turn, and a buffer's state decides
// who may touch its other fields. start() has to come before read(), since it gives the buffers
// their memory. runsDone_ counts runs as they are decoded and playedRuns_ as they are heard, so
// the two can differ by what is still buffered.
StreamedMusic::StreamedMusic(MusicSource& source, uint64_t startFrame, int64_t runs, int64_t runsDone, bool synchronous)
    : source_(source), rate_(source.rate()), runs_(runs), synchronous_(synchronous), nextFrame_(startFrame),
      runFrames_(startFrame),
      runsDone_(runsDone), position_(startFrame), playedRuns_(runsDone) {}

StreamedMusic::~StreamedMusic() {
    // A thread that left feed() because the music ended is still joinable, and destroying it
    // unjoined would terminate the program.
    if (thread_.joinable()) {
        stop_.store(true);
        wake_.fetch_add(1);
        wake_.notify_one();
        thread_.join();
    }
}

int32_t StreamedMusic::start() {
    if (int32_t err = memory_.allocate(kBufferBytes)) return err;
    auto* all = reinterpret_cast<int16_t*>(memory_.data());
    for (int i = 0; i < kBuffers; ++i) buffers_[i].frames = all + static_cast<size_t>(i) * kBufferFrames * 2;
    if (!source_.seekFrame(nextFrame_)) ended_ = true;
    // Both buffers are full before the voice starts.
    for (int i = 0; i < kBuffers; ++i) fill(buffers_[i]);
    filling_ = 0;
    if (!synchronous_ && !ended_) thread_ = std::thread([this] { feed(); });
    return ERR_NONE;
}

// Reads the next buffer's worth from the source, starting new runs as they
// are due. A run that yields nothing, or a read error, ends the music
// rather than looping on it.
void StreamedMusic::fill(Buffer& b) {
    b.startFrame = nextFrame_;
    b.rewindAt = -1;
    b.rewinds = 0;
    int count = 0;
    while (count < kBufferFrames && !ended_) {
        int64_t n = source_.read(b.frames + 2 * count, kBufferFrames - count);
        count += static_cast<int>(n);
        nextFrame_ += static_cast<uint64_t>(n);
        runFrames_ += static_cast<uint64_t>(n);
        if (count == kBufferFrames) break;
        // runFrames_ begins at startFrame, so a stream opened at the very end of its source counts
        // a finished run there, not an empty one.
        if (source_.failed() || runFrames_ == 0) {
            ended_ = true;
            break;
        }
        ++runsDone_;
        if ((runs_ > 0 && runsDone_ >= runs_) || !source_.seekFrame(0)) {
            ended_ = true;
            break;
        }
        nextFrame_ = 0;
        runFrames_ = 0;
        // Only the last run start is kept, with a count. A 5000-frame source played from its top
        // restarts at 5000, 10000 and 15000 within the first buffer, giving rewindAt 15000 and
        // rewinds 3.
        b.rewindAt = count;
        ++b.rewinds;
    }
    b.count = count;
    b.last = ended_;
    filling_ = (filling_ + 1) % kBuffers;
    b.state.store(FULL, std::memory_order_release);
}

void StreamedMusic::feed() {
    while (!stop_.load()) {
        // Taken before the state check: if the reader frees the buffer after that check, wake_ no
        // longer equals seen and the wait returns at once.
        uint32_t seen = wake_.load(std::memory_order_acquire);
        Buffer& b = buffers_[filling_];
        if (!ended_ && b.state.load(std::memory_order_acquire) == EMPTY) {
            fill(b);
            continue;
        }
        if (ended_) return;
        wake_.wait(seen, std::memory_order_acquire);
    }
}

int StreamedMusic::read(int16_t* out, int frames) {
    int done = 0;
    while (done < frames && !finished_) {
        Buffer& b = buffers_[playing_];
        if (b.state.load(std::memory_order_acquire) != FULL) {
            if (synchronous_ && !ended_) {
                fill(b);
                continue;
            }
            // The streaming thread fell behind: silence, not a wait.
            std::memset(out + 2 * done, 0, static_cast<size_t>(frames - done) * 2 * sizeof(int16_t));
            underruns_.fetch_add(1, std::memory_order_relaxed);
            // The full count is returned because a short one is how read() shows that the music
            // has finished.
            return frames;
        }
        int n = std::min(frames - done, b.count - readAt_);
        std::memcpy(out + 2 * done, b.frames + 2 * readAt_, static_cast<size_t>(n) * 2 * sizeof(int16_t));
        done += n;
        readAt_ += n;
        if (b.rewindAt >= 0 && readAt_ >= b.rewindAt && !rewindPassed_) {
            rewindPassed_ = true;
            playedRuns_.fetch_add(b.rewinds, std::memory_order_relaxed);
        }
        position_.store(rewindPassed_ ? static_cast<uint64_t>(readAt_ - b.rewindAt) : b.startFrame + static_cast<uint64_t>(readAt_),
                        std::memory_order_relaxed);
        if (readAt_ < b.count) continue;
        // Copied out before EMPTY is published, since the filler may rewrite the buffer from then
        // on.
        bool last = b.last;
        readAt_ = 0;
        rewindPassed_ = false;
        playing_ = (playing_ + 1) % kBuffers;
        b.state.store(EMPTY, std::memory_order_release);
        if (last) {
            finished_ = true;
            playedRuns_.fetch_add(1, std::memory_order_relaxed);
        } else if (!synchronous_) {
            wake_.fetch_add(1, std::memory_order_release);
            wake_.notify_one();
        }
    }
    return done;
}

}  // namespace audio
