// Readers of sample files (8SVX, 16SV, WAVE) and the WAVE writer. Every
// size in a header is checked against the file before anything is
// allocated.
#pragma once

#include <cstdint>

#include "io/stream.h"
#include "sound/sample.h"

namespace audio {

enum class SampleFileKind { Unknown = 0, Svx8 = 1, Sv16 = 2, Wave = 3 };

// The kind the first bytes of a stream announce; the position is restored.
SampleFileKind detectSampleFile(io::Stream* s);

// Where the PCM of an 8SVX, 16SV or WAVE file lies and how it is stored:
// what the sample readers and streamed music share.
struct PcmFileLayout {
    SampleFileKind kind = SampleFileKind::Unknown;
    int32_t format = FMT_S8_MONO;  // the layout once converted (signed, host order)
    int32_t rate = 0;
    int64_t dataOffset = 0;        // of the first frame in the stream
    uint64_t declaredBytes = 0;    // the header's data size
    uint64_t availableBytes = 0;   // as much of it as the file holds
    uint64_t frames = 0;           // whole frames in availableBytes
    bool planar = false;           // 8SVX/16SV stereo: all left values, then all right
    int64_t rightOffset = 0;       // planar: of the first right value
    bool bigEndian = false;        // 16SV
    bool unsignedBytes = false;    // 8-bit WAVE
};

// Reads the header of a file of that kind from the stream's position, up to
// its data. ERR_OPENSOUND2 for what these readers do not take,
// ERR_8OR16BITONLY for other PCM widths.
int32_t readPcmLayout(io::Stream* s, SampleFileKind kind, PcmFileLayout& out);

// One value of raw file data, in the script's range (-128..127 or
// -32768..32767).
inline int32_t rawPcmValue(const PcmFileLayout& layout, const uint8_t* p) {
    if (bytesPerValue(layout.format) == 2)
        return layout.bigEndian ? static_cast<int16_t>(p[0] << 8 | p[1]) : static_cast<int16_t>(p[1] << 8 | p[0]);
    return layout.unsignedBytes ? static_cast<int32_t>(p[0]) - 128 : static_cast<int8_t>(p[0]);
}

// Converts `frames` frames of raw file data into `out` from its frame
// `firstFrame`. Planar raw data holds `rawFrames` left values, then as many
// right ones; interleaved data ignores rawFrames.
void convertPcmFrames(const PcmFileLayout& layout, const uint8_t* raw, uint64_t rawFrames, uint64_t firstFrame,
                      uint64_t frames, Sample& out);

// Reads a whole sample file into `out` (PCM, format and pitch): 8SVX, 16SV
// and 8/16-bit PCM WAVE here, whatever these readers refuse through the
// decoder (sound_decoder.h). Errors: ERR_OPENSOUND2 for a file nothing takes
// (the caller names the file), ERR_8OR16BITONLY for other sample widths,
// ERR_MEM when the data does not fit the PCM cap.
int32_t readSampleFile(io::Stream* s, Sample& out);

// Writes a WAVE file: 8-bit as unsigned, 16-bit little-endian, the data
// padded with zeros to a multiple of 4. ERR_WRITEFILE when a write fails.
int32_t writeWave(io::Stream* s, const Sample& sample);

}  // namespace audio
