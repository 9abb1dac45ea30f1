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
