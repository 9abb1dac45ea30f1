// 8SVX, 16SV and WAVE readers and the WAVE writer.
#include "sound/sample_readers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/error_codes.h"
#include "sound/sound_decoder.h"

namespace audio {
namespace {

// A sticky-failure reader: the first short read marks it failed and every
// later read returns zeros, so the parsers need no test per field.
class ChunkReader {
public:
    explicit ChunkReader(io::Stream* s) : s_(s), length_(io::streamLength(s)) {}

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }
    int64_t position() const { return io::streamPosition(s_); }
    // Bytes between the position and the end of the file (0 when unknown).
    int64_t remaining() const { return length_ < 0 ? 0 : std::max<int64_t>(0, length_ - position()); }

    void bytes(void* out, int64_t n) {
        if (failed_ || io::readStream(s_, out, n) != n) {
            failed_ = true;
            std::memset(out, 0, static_cast<size_t>(n));
        }
    }
    uint32_t be32() { uint8_t b[4]; bytes(b, 4); return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
    uint16_t be16() { uint8_t b[2]; bytes(b, 2); return static_cast<uint16_t>(b[0] << 8 | b[1]); }
    uint32_t le32() { uint8_t b[4]; bytes(b, 4); return uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]; }
    uint16_t le16() { uint8_t b[2]; bytes(b, 2); return static_cast<uint16_t>(b[1] << 8 | b[0]); }
    uint8_t u8() { uint8_t b; bytes(&b, 1); return b; }
    uint32_t id() { return be32(); }
    // Moves forward; past the end of the file fails.
    void skip(uint64_t n) {
        if (failed_) return;
        if (n > static_cast<uint64_t>(remaining()) || !io::seekStream(s_, static_cast<int64_t>(n), io::SeekOrigin::Current))
            failed_ = true;
    }

private:
    io::Stream* s_;
    int64_t length_;
    bool failed_ = false;
};

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// 8SVX and 16SV: a VHDR of 20 bytes right after the form type, then chunks
// up to BODY; CHAN 6 marks stereo, stored as all left then all right values.
int32_t readSvxLayout(ChunkReader& in, PcmFileLayout& out, bool wide) {
    in.skip(16);
    if (in.be32() != 20) return ERR_OPENSOUND2;
    in.skip(12);  // one-shot, repeat and per-cycle counts
    uint32_t rate = in.be16();
    in.skip(1);   // octaves
    uint8_t compression = in.u8();
    in.skip(4);   // volume
    if (in.failed() || compression != 0 || rate == 0) return ERR_OPENSOUND2;
    int channels = 1;
    for (;;) {
        uint32_t id = in.id();
        uint32_t size = in.be32();
        if (in.failed()) return ERR_OPENSOUND2;
        if (id == fourcc("BODY")) {
            uint64_t valueBytes = wide ? 2 : 1;
            out.format = formatOf(wide ? 16 : 8, channels);
            out.rate = static_cast<int32_t>(rate);
            out.dataOffset = in.position();
            out.kind = wide ? SampleFileKind::Sv16 : SampleFileKind::Svx8;
            out.declaredBytes = size;
            out.availableBytes = std::min<uint64_t>(size, static_cast<uint64_t>(in.remaining()));
            out.planar = channels == 2;
            if (out.planar) {
                // The right values start after all the left ones the header
                // announces; a cut file holds only the frames that have both.
                uint64_t declaredFrames = size / (2 * valueBytes);
                out.rightOffset = out.dataOffset + static_cast<int64_t>(declaredFrames * valueBytes);
                uint64_t values = out.availableBytes / valueBytes;
                out.frames = std::min(declaredFrames, values > declaredFrames ? values - declaredFrames : 0);
            } else {
                out.frames = out.availableBytes / valueBytes;
            }
            out.bigEndian = wide;
            out.unsignedBytes = false;
            return ERR_NONE;
        }
        if (id == fourcc("CHAN") && size >= 4) {
            channels = in.be32() == 6 ? 2 : 1;
            size -= 4;
        }
        in.skip(static_cast<uint64_t>(size) + (size & 1));  // IFF pads odd chunks
    }
}

// WAVE: a 16-byte PCM "fmt " and a "data" chunk.
int32_t readWaveLayout(ChunkReader& in, PcmFileLayout& out) {
    in.skip(12);
    int channels = 0, bits = 0;
    uint32_t rate = 0;
    for (;;) {
        uint32_t id = in.id();
        uint32_t size = in.le32();
        if (in.failed()) return ERR_OPENSOUND2;
        if (id == fourcc("fmt ")) {
            if (size != 16 || in.le16() != 1) return ERR_OPENSOUND2;
            channels = in.le16();
            rate = in.le32();
            in.skip(6);
            bits = in.le16();
            if (in.failed() || rate == 0 || (channels != 1 && channels != 2)) return ERR_OPENSOUND2;
            if (bits != 8 && bits != 16) return ERR_8OR16BITONLY;
        } else if (id == fourcc("data")) {
            if (channels == 0) return ERR_OPENSOUND2;
            out.format = formatOf(bits, channels);
            out.rate = static_cast<int32_t>(std::min<uint32_t>(rate, 0x7FFFFFFF));
            out.dataOffset = in.position();
            out.kind = SampleFileKind::Wave;
            out.declaredBytes = size;
            out.availableBytes = std::min<uint64_t>(size, static_cast<uint64_t>(in.remaining()));
            out.frames = out.availableBytes / static_cast<uint64_t>(bytesPerFrame(out.format));
            out.planar = false;
            out.bigEndian = false;
            out.unsignedBytes = bits == 8;
            return ERR_NONE;
        } else {
            in.skip(static_cast<uint64_t>(size) + (size & 1));  // RIFF pads odd chunks
        }
    }
}

// The whole data of a file whose layout is known, as a sample. An 8SVX or
// 16SV BODY larger than the file is refused (the decoder may take it); a
// WAVE's data size past the end of the file (a piped WAVE says 0xFFFFFFFF)
// means the rest of the file.
int32_t readPcmData(io::Stream* s, const PcmFileLayout& layout, Sample& out) {
    if (layout.kind != SampleFileKind::Wave && layout.declaredBytes > layout.availableBytes) return ERR_OPENSOUND2;
    Sample pcm;
    if (int32_t err = allocateFrames(pcm, layout.format, layout.frames)) return err;
    if (!io::seekStream(s, layout.dataOffset, io::SeekOrigin::Begin)) return ERR_OPENSOUND2;
    PcmBuffer raw;
    if (int32_t err = raw.allocate(pcm.pcm.size())) return err;
    if (io::readStream(s, raw.data(), static_cast<int64_t>(raw.size())) != static_cast<int64_t>(raw.size())) return ERR_OPENSOUND2;
    convertPcmFrames(layout, raw.data(), layout.frames, 0, layout.frames, pcm);
    out.pcm = std::move(pcm.pcm);
    out.format = layout.format;
    out.swapped = false;
    out.pitch = layout.rate;
    return ERR_NONE;
}

void putLe32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
void putLe16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

}  // namespace

SampleFileKind detectSampleFile(io::Stream* s) {
    int64_t at = io::streamPosition(s);
    uint8_t head[12] = {};
    int64_t got = io::readStream(s, head, 12);
    io::seekStream(s, at, io::SeekOrigin::Begin);
    if (got < 12) return SampleFileKind::Unknown;
    if (!std::memcmp(head, "FORM", 4) && !std::memcmp(head + 8, "8SVX", 4)) return SampleFileKind::Svx8;
    if (!std::memcmp(head, "FORM", 4) && !std::memcmp(head + 8, "16SV", 4)) return SampleFileKind::Sv16;
    if (!std::memcmp(head, "RIFF", 4) && !std::memcmp(head + 8, "WAVE", 4)) return SampleFileKind::Wave;
    return SampleFileKind::Unknown;
}

int32_t readPcmLayout(io::Stream* s, SampleFileKind kind, PcmFileLayout& out) {
    ChunkReader in(s);
    switch (kind) {
    case SampleFileKind::Svx8: return readSvxLayout(in, out, false);
    case SampleFileKind::Sv16: return readSvxLayout(in, out, true);
    case SampleFileKind::Wave: return readWaveLayout(in, out);
    default: return ERR_OPENSOUND2;
    }
}

void convertPcmFrames(const PcmFileLayout& layout, const uint8_t* raw, uint64_t rawFrames, uint64_t firstFrame,
                      uint64_t frames, Sample& out) {
    int channels = channelsOf(layout.format);
    int valueBytes = bytesPerValue(layout.format);
    for (uint64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            // Planar data holds rawFrames left values, then as many right ones.
            uint64_t at = layout.planar ? static_cast<uint64_t>(c) * rawFrames + f : f * static_cast<uint64_t>(channels) + static_cast<uint64_t>(c);
            int32_t v = rawPcmValue(layout, raw + at * static_cast<uint64_t>(valueBytes));
            storeValue(out, (firstFrame + f) * static_cast<uint64_t>(channels) + static_cast<uint64_t>(c), v);
        }
}

int32_t readSampleFile(io::Stream* s, Sample& out) {
    int64_t start = io::streamPosition(s);
    SampleFileKind kind = detectSampleFile(s);
    PcmFileLayout layout;
    int32_t err = readPcmLayout(s, kind, layout);
    if (err == ERR_NONE) err = readPcmData(s, layout, out);
    // What the built-in readers refuse goes to the decoder.
    if (err != ERR_OPENSOUND2 && err != ERR_8OR16BITONLY) return err;
    if (!io::seekStream(s, start, io::SeekOrigin::Begin)) return err;
    return decodeSampleFile(s, out);
}

int32_t writeWave(io::Stream* s, const Sample& sample) {
    uint32_t channels = static_cast<uint32_t>(channelsOf(sample.format));
    uint32_t bits = static_cast<uint32_t>(bytesPerValue(sample.format)) * 8;
    uint32_t block = channels * bits / 8;
    uint64_t size = sample.pcm.size();
    uint64_t pad = (size + 3) & ~uint64_t(3);
    if (pad + 36 > 0xFFFFFFFFu) return ERR_SAVESAMPLE;
    uint32_t rate = static_cast<uint32_t>(sample.pitch);
    uint8_t h[44];
    std::memcpy(h, "RIFF", 4);
    putLe32(h + 4, static_cast<uint32_t>(pad + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    putLe32(h + 16, 16);
    putLe16(h + 20, 1);
    putLe16(h + 22, channels);
    putLe32(h + 24, rate);
    putLe32(h + 28, rate * block);
    putLe16(h + 32, block);
    putLe16(h + 34, bits);
    std::memcpy(h + 36, "data", 4);
    putLe32(h + 40, static_cast<uint32_t>(size));
    if (io::writeStream(s, h, 44) != 44) return ERR_WRITEFILE;
    // Converted in blocks: 8-bit to unsigned, 16-bit to little-endian.
    uint8_t block4k[4096];
    const uint8_t* p = sample.pcm.data();
    bool swap16 = bits == 16 && (sample.swapped != (std::endian::native == std::endian::big));
    for (uint64_t done = 0; done < pad;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(sizeof block4k, pad - done));
        for (size_t i = 0; i < n; ++i) {
            uint64_t at = done + i;
            if (at >= size) { block4k[i] = 0; continue; }
            if (bits == 8) block4k[i] = isUnsigned(sample.format) ? p[at] : static_cast<uint8_t>(p[at] + 128);
            else block4k[i] = swap16 ? p[at ^ 1] : p[at];
        }
        if (io::writeStream(s, block4k, static_cast<int64_t>(n)) != static_cast<int64_t>(n)) return ERR_WRITEFILE;
        done += n;
    }
    return io::flushStream(s) ? ERR_NONE : ERR_WRITEFILE;
}

}  // namespace audio
