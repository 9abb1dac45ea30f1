// The WAVE-file audio device: a thread pulls blocks from the mixer and
// appends them; the header's sizes are written again at close.
#include "sound/wave_file_device.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace audio {

// A worker thread asks the fill callback for one block of 16-bit stereo frames at a time and
// appends it to the file until close() stops it. The header goes out first with a data size of 0
// and is rewritten once the byte count is final, so its sizes are right only after close(). Output
// starts paused, and the callback runs only after pause(false), with the mutex behind lock() held.
bool WaveFileDevice::open(const platform::AudioFormat& wanted, platform::AudioFill fill, void* user,
                          platform::AudioFormat& got) {
    close();
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) return false;
    fill_ = fill;
    user_ = user;
    format_ = wanted;
    format_.channels = 2;
    got = format_;
    dataBytes_ = 0;
    writeHeader(0);
    stop_ = false;
    paused_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void WaveFileDevice::close() {
    if (thread_.joinable()) {
        // run() uses file_ and dataBytes_ until it returns, so the join has to come before the
        // header is rewritten and the file closed.
        stop_ = true;
        thread_.join();
    }
    if (file_) {
        writeHeader(dataBytes_);
        std::fclose(file_);
        file_ = nullptr;
    }
    fill_ = nullptr;
}

void WaveFileDevice::run() {
    using Clock = std::chrono::steady_clock;
    std::vector<int16_t> block(static_cast<size_t>(format_.frames) * 2);
    auto due = Clock::now();
    // The length of one block: 1024 frames at 48000 Hz give 21333 microseconds.
    auto period = std::chrono::microseconds(static_cast<int64_t>(format_.frames) * 1000000 / format_.rate);
    while (!stop_) {
        if (realTime_) {
            std::this_thread::sleep_until(due);
            // Counting from the last due time, not from the moment of waking, keeps small delays
            // from adding up.
            due += period;
        }
        if (paused_) {
            // Silence while paused keeps the file's time line the real one.
            std::fill(block.begin(), block.end(), 0);
            // Without pacing, a pause writes nothing; the short sleep keeps the loop from
            // spinning.
            if (!realTime_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
        } else {
            std::lock_guard<std::mutex> hold(mutex_);
            fill_(user_, block.data(), format_.frames);
        }
        // WAVE data is little-endian, as the host is.
        dataBytes_ += std::fwrite(block.data(), 1, block.size() * 2, file_);
    }
}

void WaveFileDevice::writeHeader(uint64_t dataBytes) {
    auto le32 = [](uint8_t* p, uint32_t v) { for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i)); };
    auto le16 = [](uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); };
    // The cap leaves room for the 36 header bytes added below, so the sum still fits in 32 bits.
    uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    le32(h + 4, data + 36);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    le32(h + 16, 16);
    le16(h + 20, 1);
    le16(h + 22, 2);
    le32(h + 24, static_cast<uint32_t>(format_.rate));
    le32(h + 28, static_cast<uint32_t>(format_.rate) * 4);
    le16(h + 32, 4);
    le16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    le32(h + 40, data);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, 44, file_);
    // Back to the end, so that the next block does not overwrite data after the header.
    std::fseek(file_, 0, SEEK_END);
}

}  // namespace audio
