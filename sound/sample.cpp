// Sample layouts, value access, building, copying and insertion.
#include "sound/sample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/error_codes.h"

namespace audio {
namespace {

// memcpy allows p to be unaligned. With swapped set the two bytes trade places, so 0x1234 is
// returned as 0x3412.
int16_t load16(const uint8_t* p, bool swapped) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    if (swapped) v = static_cast<uint16_t>((v >> 8) | (v << 8));
    return static_cast<int16_t>(v);
}

}  // namespace

// Any depth other than 16 gives a signed 8-bit format, and any channel count other than 2 gives
// mono.
int32_t formatOf(int bits, int channels) {
    if (bits == 16) return channels == 2 ? FMT_S16_STEREO : FMT_S16_MONO;
    return channels == 2 ? FMT_S8_STEREO : FMT_S8_MONO;
}

// Returns false and leaves out untouched when the constant is outside 0..3.
bool formatFromConstant(int32_t constant, int32_t& out) {
    static const int32_t kCodes[] = {FMT_S8_MONO, FMT_S16_MONO, FMT_S8_STEREO, FMT_S16_STEREO};
    if (constant < 0 || constant > 3) return false;
    out = kCodes[constant];
    return true;
}

// Unsigned 8-bit formats share the constants of the signed ones, so converting there and back
// turns unsigned into signed.
int32_t constantFromFormat(int32_t format) {
    switch (format) {
    case FMT_S16_MONO: return 1;
    case FMT_S8_STEREO: case FMT_U8_STEREO: return 2;
    case FMT_S16_STEREO: return 3;
    default: return 0;
    }
}

// index counts single values, not frames, and must lie inside the buffer. Every format comes back
// signed around 0: an unsigned byte of 0x80 gives 0, and 0 gives -128.
int32_t valueAt(const Sample& s, uint64_t index) {
    const uint8_t* p = s.pcm.data() + index * static_cast<uint64_t>(bytesPerValue(s.format));
    if (bytesPerValue(s.format) == 2) return load16(p, s.swapped);
    if (isUnsigned(s.format)) return static_cast<int32_t>(*p) - 128;
    return static_cast<int8_t>(*p);
}

// Brings both depths to one scale, so that -128 * 65536 and -32768 * 256 are both -8388608.
int32_t widenTo24(const Sample& s, uint64_t frame, int channel) {
    int32_t v = valueAt(s, frame * static_cast<uint64_t>(channelsOf(s.format)) + static_cast<uint64_t>(channel));
    return bytesPerValue(s.format) == 2 ? v * 256 : v * 65536;
}

// A byte count that overflows is reported as ERR_MEM. The format is set only once the memory is
// there, and unsigned formats are filled with 0x80, their silence.
int32_t allocateFrames(Sample& s, int32_t format, uint64_t frames) {
    uint64_t bytes = 0;
    if (!mulSize(frames, static_cast<uint64_t>(bytesPerFrame(format)), bytes)) return ERR_MEM;
    if (int32_t err = s.pcm.allocate(bytes)) return err;
    s.format = format;
    s.swapped = false;
    if (isUnsigned(format)) std::memset(s.pcm.data(), 0x80, s.pcm.size());
    return ERR_NONE;
}

// The inverse of valueAt. The caller keeps value in the format's range, as the casts simply drop
// higher bits.
void storeValue(Sample& s, uint64_t index, int32_t value) {
    uint8_t* p = s.pcm.data() + index * static_cast<uint64_t>(bytesPerValue(s.format));
    if (bytesPerValue(s.format) == 2) {
        int16_t v = static_cast<int16_t>(value);
        // The mask removes the sign bits that v >> 8 brings in: -2 is 0xFFFE and becomes 0xFEFF.
        if (s.swapped) v = static_cast<int16_t>(((v >> 8) & 0xFF) | ((v & 0xFF) << 8));
        std::memcpy(p, &v, 2);
    } else {
        *p = static_cast<uint8_t>(isUnsigned(s.format) ? value + 128 : value);
    }
}

// With frames 0 the length comes from the values, and stereo then needs an even count. Otherwise
// frames decides: extra values are ignored, and missing ones leave the rest as allocated.
int32_t sampleFromValues(Sample& out, int32_t format, const std::vector<double>& values, uint64_t frames) {
    int channels = channelsOf(format);
    if (frames == 0) {
        if (channels == 2 && values.size() % 2) return ERR_WRONGUSAGE;
        frames = values.size() / static_cast<uint64_t>(channels);
    }
    int32_t lo = bytesPerValue(format) == 2 ? -32768 : -128;
    int32_t hi = bytesPerValue(format) == 2 ? 32767 : 127;
    // Written as a negated test so that NaN fails too. Unsigned formats use the same -128..127,
    // because storeValue adds the 128.
    for (double v : values)
        if (!(v >= lo && v <= hi)) return ERR_SMPRANGE;
    // Built in a local sample, so out stays as it was if the allocation fails.
    Sample s;
    if (int32_t err = allocateFrames(s, format, frames)) return err;
    uint64_t count = std::min<uint64_t>(values.size(), frames * static_cast<uint64_t>(channels));
    // The cast cuts towards zero: 3.9 is stored as 3 and -3.9 as -3.
    for (uint64_t i = 0; i < count; ++i) storeValue(s, i, static_cast<int32_t>(values[i]));
    out.pcm = std::move(s.pcm);
    out.format = format;
    out.swapped = false;
    return ERR_NONE;
}

// count is in bytes, and an incomplete last frame is dropped: 7 bytes of 16-bit stereo give one
// frame of 4.
int32_t sampleFromBytes(Sample& out, int32_t format, const uint8_t* bytes, uint64_t count, bool swap) {
    Sample s;
    if (int32_t err = allocateFrames(s, format, count / static_cast<uint64_t>(bytesPerFrame(format)))) return err;
    if (s.pcm.size()) std::memcpy(s.pcm.data(), bytes, s.pcm.size());
    out.pcm = std::move(s.pcm);
    out.format = format;
    // The bytes are kept in their given order and only marked; valueAt swaps them on reading.
    // Single bytes have no order to swap.
    out.swapped = swap && bytesPerValue(format) == 2;
    return ERR_NONE;
}

// Copies pitch, volume and panning too, unlike the two builders above, which leave those of out
// alone.
int32_t copySample(const Sample& src, Sample& out) {
    PcmBuffer pcm;
    if (int32_t err = pcm.allocate(src.pcm.size())) return err;
    if (src.pcm.size()) std::memcpy(pcm.data(), src.pcm.data(), src.pcm.size());
    out.pcm = std::move(pcm);
    out.format = src.format;
    out.swapped = src.swapped;
    out.pitch = src.pitch;
    out.volume = src.volume;
    out.panning = src.panning;
    return ERR_NONE;
}

// A position outside dst is clamped to its ends, and a negative or too large frames takes all of
// src. The result is built in a separate buffer, so src may be dst itself.
int32_t insertSample(const Sample& src, Sample& dst, int64_t position, int64_t frames) {
    uint64_t dstFrames = dst.frames();
    uint64_t srcFrames = src.frames();
    uint64_t at = static_cast<uint64_t>(std::clamp<int64_t>(position, 0, static_cast<int64_t>(dstFrames)));
    uint64_t count = (frames < 0 || static_cast<uint64_t>(frames) > srcFrames) ? srcFrames : static_cast<uint64_t>(frames);
    uint64_t total = 0;
    if (!addSize(dstFrames, count, total)) return ERR_MEM;
    Sample out;
    if (int32_t err = allocateFrames(out, dst.format, total)) return err;
    // Must follow allocateFrames, which clears the flag: storeValue has to write in the byte order
    // of the values copied from dst.
    out.swapped = dst.swapped;
    int dc = channelsOf(dst.format);
    int sc = channelsOf(src.format);
    uint64_t bpf = static_cast<uint64_t>(bytesPerFrame(dst.format));
    std::memcpy(out.pcm.data(), dst.pcm.data(), at * bpf);
    // With 10 frames in dst, position 4 and count 3, frames 0..3 stay in place and frames 4..9
    // move to 7..12, leaving 4..6 for the insert.
    std::memcpy(out.pcm.data() + (at + count) * bpf, dst.pcm.data() + at * bpf, (dstFrames - at) * bpf);
    bool wide = bytesPerValue(dst.format) == 2;
    for (uint64_t f = 0; f < count; ++f) {
        for (int c = 0; c < dc; ++c) {
            // Stereo to mono averages; mono to stereo doubles the channel.
            int32_t v24 = sc == dc ? widenTo24(src, f, c)
                        : sc == 1  ? widenTo24(src, f, 0)
                                   : (widenTo24(src, f, 0) + widenTo24(src, f, 1)) / 2;
            // The shift drops the low bits without rounding: 0x1234 from a 16-bit source becomes
            // 0x12 in an 8-bit dst.
            storeValue(out, (at + f) * static_cast<uint64_t>(dc) + static_cast<uint64_t>(c), wide ? v24 >> 8 : v24 >> 16);
        }
    }
    dst.pcm = std::move(out.pcm);
    return ERR_NONE;
}

// pitch is in frames per second, so 44100 frames at 22050 last 2000 ms. Fractions are dropped, and
// a pitch of 0 or less gives 0 instead of a division by zero.
int64_t passMilliseconds(uint64_t frames, int32_t pitch) {
    if (pitch <= 0) return 0;
    return static_cast<int64_t>(frames * 1000 / static_cast<uint64_t>(pitch));
}

}  // namespace audio
