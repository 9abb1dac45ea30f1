// libsndfile reading through our streams, with the PCM cap on its output.
#include "sound/sound_decoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "base/memory_budget.h"
#include "sound/music_source.h"
#include "sound/sample_memory.h"

namespace audio {
namespace {

// The stream seen from the position it had when decoding began.
struct Source {
    io::Stream* stream;
    int64_t base;
};

sf_count_t sourceLength(void* user) {
    auto* src = static_cast<Source*>(user);
    int64_t length = io::streamLength(src->stream);
    return length < src->base ? 0 : length - src->base;
}

sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
    auto* src = static_cast<Source*>(user);
    int64_t target = offset;
    if (whence == SEEK_SET) target += src->base;
    else if (whence == SEEK_CUR) target += io::streamPosition(src->stream);
    else target += io::streamLength(src->stream);
    if (target < src->base || !io::seekStream(src->stream, target, io::SeekOrigin::Begin)) return -1;
    return target - src->base;
}

sf_count_t sourceRead(void* out, sf_count_t count, void* user) {
    int64_t got = io::readStream(static_cast<Source*>(user)->stream, out, count);
    return got < 0 ? 0 : got;
}

sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) {
    auto* src = static_cast<Source*>(user);
    return io::streamPosition(src->stream) - src->base;
}

SF_VIRTUAL_IO kVirtualIo = {sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};

// Bits of the decoded data: 8 or 16, 0 for what a sample cannot hold.
int decodedBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_DPCM_8:
        return 8;
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_DWVW_24:
    case SF_FORMAT_ALAC_20:
    case SF_FORMAT_ALAC_24:
    case SF_FORMAT_ALAC_32:
        return 0;
    default:
        return 16;  // 16-bit PCM and the codecs that decode to it
    }
}

// The decoder's IFF parser reads chunk lengths as signed numbers and jumps
// back by a "negative" one, parsing the same header again for ever (an 8SVX
// file with such an ANNO chunk hangs it). IFF files whose chunk walk meets
// such a length before the data never reach it; nothing real is that large.
bool iffChunkLengthsFit(const Source& src) {
    uint8_t head[12];
    bool fit = true;
    if (io::readStream(src.stream, head, 12) == 12 && std::memcmp(head, "FORM", 4) == 0) {
        constexpr int kMostChunks = 4096;
        for (int i = 0; i < kMostChunks; ++i) {
            uint8_t chunk[8];
            if (io::readStream(src.stream, chunk, 8) != 8) break;
            uint32_t length = uint32_t(chunk[4]) << 24 | uint32_t(chunk[5]) << 16 | uint32_t(chunk[6]) << 8 | chunk[7];
            if (length >= 0x80000000u) {
                // A data chunk may claim more than the file holds: the
                // decoder reads what is there (and the walk ends).
                fit = std::memcmp(chunk, "BODY", 4) == 0 || std::memcmp(chunk, "SSND", 4) == 0;
                break;
            }
            int64_t next = io::streamPosition(src.stream) + length + (length & 1);
            if (!io::seekStream(src.stream, next, io::SeekOrigin::Begin)) break;
        }
    }
    io::seekStream(src.stream, src.base, io::SeekOrigin::Begin);
    return fit;
}

class OpenFile {
public:
    explicit OpenFile(io::Stream* s) : source_{s, io::streamPosition(s)} {
        std::memset(&info_, 0, sizeof info_);
        if (source_.base >= 0 && iffChunkLengthsFit(source_))
            file_ = sf_open_virtual(&kVirtualIo, SFM_READ, &info_, &source_);
    }
    ~OpenFile() {
        if (file_) sf_close(file_);
    }
    SNDFILE* file() const { return file_; }
    const SF_INFO& info() const { return info_; }
    void rewind() { io::seekStream(source_.stream, source_.base, io::SeekOrigin::Begin); }

private:
    Source source_;
    SF_INFO info_;
    SNDFILE* file_ = nullptr;
};

std::string containerName(int format) {
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) return "MPEG Audio";
    SF_FORMAT_INFO described = {};
    described.format = format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &described, sizeof described) == 0 && described.name)
        return described.name;
    return "";
}

// A decoded file streamed as music: libsndfile reads from our stream, which
// this source owns, a block at a time.
class DecodedSource : public MusicSource {
public:
    explicit DecodedSource(io::StreamPtr s) : stream_(std::move(s)), file_(stream_.get()) {}

    bool open(std::string* formatName) {
        const SF_INFO& info = file_.info();
        if (!file_.file() || info.channels < 1 || info.channels > 2 || info.samplerate <= 0) return false;
        bits_ = decodedBits(info.format);
        if (formatName) *formatName = containerName(info.format);
        return true;
    }
    int bits() const { return bits_; }

    int32_t format() const override { return formatOf(bits_, file_.info().channels); }
    int32_t rate() const override { return file_.info().samplerate; }
    uint64_t frames() const override { return file_.info().frames > 0 ? static_cast<uint64_t>(file_.info().frames) : 0; }
    int64_t bitRate() const override {
        // Compressed data has no fixed rate: the file's bytes over its time.
        uint64_t n = frames();
        int64_t bytes = io::streamLength(stream_.get());
        if (n == 0 || bytes <= 0) return 0;
        return static_cast<int64_t>(static_cast<double>(bytes) * 8.0 * rate() / static_cast<double>(n));
    }
    bool seekable() const override { return file_.info().seekable != 0; }
    bool failed() const override { return failed_; }

    bool seekFrame(uint64_t frame) override {
        if (!seekable() || frame > static_cast<uint64_t>(INT64_MAX)) return false;
        return sf_seek(file_.file(), static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
    }

    int64_t read(int16_t* out, int64_t frames) override {
        const int channels = file_.info().channels;
        int64_t done = 0;
        while (done < frames && !failed_) {
            sf_count_t want = std::min<sf_count_t>(frames - done, kBlock);
            sf_count_t got = sf_readf_short(file_.file(), block_, want);
            if (got <= 0) {
                failed_ = sf_error(file_.file()) != SF_ERR_NO_ERROR;
                break;
            }
            for (sf_count_t f = 0; f < got; ++f) {
                int16_t l = block_[f * channels], r = block_[f * channels + channels - 1];
                // 8-bit data comes back scaled to 16 bits: only its high byte counts.
                if (bits_ == 8) {
                    l = static_cast<int16_t>((l >> 8) * 256);
                    r = static_cast<int16_t>((r >> 8) * 256);
                }
                out[2 * (done + f)] = l;
                out[2 * (done + f) + 1] = r;
            }
            done += got;
        }
        return done;
    }

private:
    static constexpr sf_count_t kBlock = 4096;
    io::StreamPtr stream_;
    OpenFile file_;
    int bits_ = 16;
    bool failed_ = false;
    int16_t block_[kBlock * 2];
};

}  // namespace

int32_t openDecodedSource(io::StreamPtr s, std::unique_ptr<MusicSource>& out, std::string* formatName) {
    auto source = std::make_unique<DecodedSource>(std::move(s));
    if (!source->open(formatName)) return ERR_OPENSOUND2;
    if (source->bits() == 0) return ERR_8OR16BITONLY;
    out = std::move(source);
    return ERR_NONE;
}

int32_t decodeSampleFile(io::Stream* s, Sample& out, std::string* formatName) {
    OpenFile in(s);
    if (!in.file()) return ERR_OPENSOUND2;
    const SF_INFO& info = in.info();
    if (info.channels < 1 || info.channels > 2 || info.samplerate <= 0) return ERR_OPENSOUND2;
    int bits = decodedBits(info.format);
    if (bits == 0) return ERR_8OR16BITONLY;

    // Read in blocks rather than trusting the header's frame count, up to
    // what the PCM cap still allows.
    const uint64_t channels = static_cast<uint64_t>(info.channels);
    const uint64_t room = std::min(kPcmByteCap - std::min(kPcmByteCap, pcmBytesInUse()),
                                   base::memoryBudget() - std::min(base::memoryBudget(), base::memoryInUse()));
    const uint64_t maxValues = room / static_cast<uint64_t>(bits / 8);
    std::vector<int16_t> values;
    constexpr sf_count_t kBlockFrames = 16384;
    int16_t block[kBlockFrames * 2];
    for (;;) {
        sf_count_t got = sf_readf_short(in.file(), block, kBlockFrames);
        if (got <= 0) break;
        uint64_t n = static_cast<uint64_t>(got) * channels;
        if (values.size() + n > maxValues) return ERR_MEM;
        values.insert(values.end(), block, block + n);
    }
    if (sf_error(in.file()) != SF_ERR_NO_ERROR && values.empty()) return ERR_OPENSOUND2;

    Sample decoded;
    int32_t format = formatOf(bits, static_cast<int>(channels));
    if (int32_t err = allocateFrames(decoded, format, values.size() / channels)) return err;
    // 8-bit data comes back scaled to 16 bits: its high byte is the value.
    for (size_t i = 0; i < values.size(); ++i) storeValue(decoded, i, bits == 8 ? values[i] >> 8 : values[i]);
    out.pcm = std::move(decoded.pcm);
    out.format = format;
    out.swapped = false;
    out.pitch = info.samplerate;
    if (formatName) *formatName = containerName(info.format);
    return ERR_NONE;
}

bool decoderTakes(io::Stream* s) {
    OpenFile in(s);
    bool takes = in.file() != nullptr;
    in.rewind();
    return takes;
}

}  // namespace audio
