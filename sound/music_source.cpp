// Streaming the PCM of 8SVX, 16SV and WAVE files: a frame is a byte offset
// away, so reading and seeking need no index.
#include "sound/music_source.h"

#include <algorithm>
#include <new>

namespace audio {
namespace {

class PcmFileSource : public MusicSource {
public:
    PcmFileSource(io::StreamPtr s, const PcmFileLayout& layout)
        : stream_(std::move(s)), layout_(layout), valueBytes_(bytesPerValue(layout.format)),
          channels_(channelsOf(layout.format)) {}

    int32_t format() const override { return layout_.format; }
    int32_t rate() const override { return layout_.rate; }
    uint64_t frames() const override { return layout_.frames; }
    int64_t bitRate() const override { return static_cast<int64_t>(layout_.rate) * bytesPerFrame(layout_.format) * 8; }
    bool seekable() const override { return true; }
    bool failed() const override { return failed_; }

    bool seekFrame(uint64_t frame) override {
        frame_ = std::min(frame, layout_.frames);
        return true;
    }

    int64_t read(int16_t* out, int64_t frames) override {
        int64_t done = 0;
        const int64_t chunk = static_cast<int64_t>(sizeof raw_) / (valueBytes_ * channels_);
        while (done < frames && !failed_ && frame_ < layout_.frames) {
            int64_t n = std::min({frames - done, chunk, static_cast<int64_t>(layout_.frames - frame_)});
            int64_t got = layout_.planar ? readPlanar(n) : readInterleaved(n);
            convert(out + 2 * done, got, n);
            done += got;
            frame_ += static_cast<uint64_t>(got);
            // The file ended before its header said: a cut or failing file.
            if (got < n) failed_ = true;
        }
        return done;
    }

private:
    // Reads n frames into raw_; the frames that arrived whole.
    int64_t readInterleaved(int64_t n) {
        int64_t frameBytes = valueBytes_ * channels_;
        int64_t at = layout_.dataOffset + static_cast<int64_t>(frame_) * frameBytes;
        if (!io::seekStream(stream_.get(), at, io::SeekOrigin::Begin)) return 0;
        return std::max<int64_t>(io::readStream(stream_.get(), raw_, n * frameBytes), 0) / frameBytes;
    }

    // n left values to the front of raw_, n right values after them.
    int64_t readPlanar(int64_t n) {
        int64_t bytes = n * valueBytes_;
        int64_t offset = static_cast<int64_t>(frame_) * valueBytes_;
        int64_t left = 0, right = 0;
        if (io::seekStream(stream_.get(), layout_.dataOffset + offset, io::SeekOrigin::Begin))
            left = io::readStream(stream_.get(), raw_, bytes);
        if (io::seekStream(stream_.get(), layout_.rightOffset + offset, io::SeekOrigin::Begin))
            right = io::readStream(stream_.get(), raw_ + bytes, bytes);
        return std::max<int64_t>(std::min(left, right), 0) / valueBytes_;
    }

    // 16-bit stereo from raw_ holding `got` of `n` frames read.
    void convert(int16_t* out, int64_t got, int64_t n) {
        int scale = valueBytes_ == 1 ? 256 : 1;
        for (int64_t f = 0; f < got; ++f) {
            const uint8_t* l;
            const uint8_t* r;
            if (layout_.planar) {
                l = raw_ + f * valueBytes_;
                r = raw_ + (n + f) * valueBytes_;
            } else {
                l = raw_ + f * valueBytes_ * channels_;
                r = l + (channels_ - 1) * valueBytes_;
            }
            out[2 * f] = static_cast<int16_t>(rawPcmValue(layout_, l) * scale);
            out[2 * f + 1] = static_cast<int16_t>(rawPcmValue(layout_, r) * scale);
        }
    }

    io::StreamPtr stream_;
    PcmFileLayout layout_;
    int valueBytes_;
    int channels_;
    uint64_t frame_ = 0;
    bool failed_ = false;
    uint8_t raw_[16384];
};

}  // namespace

std::unique_ptr<MusicSource> openPcmFileSource(io::StreamPtr s, const PcmFileLayout& layout) {
    return std::unique_ptr<MusicSource>(new (std::nothrow) PcmFileSource(std::move(s), layout));
}

}  // namespace audio
