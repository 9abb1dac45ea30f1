// Samples: PCM held in memory with its layout, pitch, volume and panning,
// and the engine operations on them (building from values, conversion,
// insertion). Nothing here knows the VM.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sample_memory.h"

namespace audio {

// The PCM layout; frames interleave left before right. Codes 0 and 1 come
// only from decoders; the script constants MONO8, MONO16, STEREO8 and
// STEREO16 (0..3) map to codes 2, 4, 3 and 5.
enum SampleFormat : int32_t {
    FMT_U8_MONO = 0, FMT_U8_STEREO = 1, FMT_S8_MONO = 2, FMT_S8_STEREO = 3, FMT_S16_MONO = 4, FMT_S16_STEREO = 5,
};

inline bool isValidFormat(int32_t f) { return f >= FMT_U8_MONO && f <= FMT_S16_STEREO; }
inline int channelsOf(int32_t f) { return (f == FMT_U8_STEREO || f == FMT_S8_STEREO || f == FMT_S16_STEREO) ? 2 : 1; }
inline int bytesPerValue(int32_t f) { return f >= FMT_S16_MONO ? 2 : 1; }
inline int bytesPerFrame(int32_t f) { return channelsOf(f) * bytesPerValue(f); }
inline bool isUnsigned(int32_t f) { return f <= FMT_U8_STEREO; }
int32_t formatOf(int bits, int channels);  // signed layouts only

// A script format constant (0..3) as a layout code; false above 3.
bool formatFromConstant(int32_t constant, int32_t& out);
int32_t constantFromFormat(int32_t format);

constexpr int32_t kDefaultVolume = 64;
constexpr int32_t kDefaultPanning = 128;
constexpr int32_t kMinPitch = 256;

struct Sample {
    PcmBuffer pcm;
    int32_t format = FMT_S8_MONO;
    bool swapped = false;  // 16-bit data held in the other byte order
    int32_t pitch = 8363;
    int32_t volume = kDefaultVolume;   // 0..64
    int32_t panning = kDefaultPanning;  // 0..255

    uint64_t frames() const { return pcm.size() / static_cast<uint64_t>(bytesPerFrame(format)); }
};

// One value of a frame widened to 24 bits (8-bit x 65536, 16-bit x 256).
int32_t widenTo24(const Sample& s, uint64_t frame, int channel);
// The same value as the script sees it: -128..127 or -32768..32767.
int32_t valueAt(const Sample& s, uint64_t index);

// Allocates frames of a layout, zero (silence) filled; 0x80 for unsigned.
int32_t allocateFrames(Sample& s, int32_t format, uint64_t frames);
// Stores one value (script range) at value index `index`.
void storeValue(Sample& s, uint64_t index, int32_t value);

// Builds a sample from script values; ERR_SMPRANGE for a value outside the
// layout's range, ERR_WRONGUSAGE for an odd stereo count.
int32_t sampleFromValues(Sample& out, int32_t format, const std::vector<double>& values, uint64_t frames);
// Builds a sample from raw bytes in host order (swap: 16-bit data in the
// other order).
int32_t sampleFromBytes(Sample& out, int32_t format, const uint8_t* bytes, uint64_t count, bool swap);

// A copy of src with its own PCM.
int32_t copySample(const Sample& src, Sample& out);

// Inserts `frames` frames of src (from its frame 0) at `position` of dst,
// converted to dst's layout. Position is clamped to 0..dst frames; frames
// < 0 or beyond src mean all of src.
int32_t insertSample(const Sample& src, Sample& dst, int64_t position, int64_t frames);

// Milliseconds of one pass at the sample's pitch, truncated.
int64_t passMilliseconds(uint64_t frames, int32_t pitch);

}  // namespace audio
