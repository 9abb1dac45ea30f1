// Sample files the built-in readers do not take, decoded by libsndfile: WAVE
// in other encodings (A-law, mu-law, ADPCM, extensible or 18-byte headers),
// AIFF, AU, FLAC, Ogg and MPEG audio. Nothing here knows the VM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/stream.h"
#include "sound/sample.h"

namespace audio {

// Decodes the stream from its current position into `out`. Linear 8-bit data
// stays 8-bit; 16-bit data and codecs that decode to 16 bits (A-law, mu-law,
// ADPCM, lossy codecs) become 16-bit. Errors: ERR_OPENSOUND2 when the decoder
// does not take the file or it has more than two channels, ERR_8OR16BITONLY for
// wider PCM and floating-point data, ERR_MEM past the PCM cap. `formatName`,
// when given, receives the container's name ("MPEG Audio" for MPEG files).
int32_t decodeSampleFile(io::Stream* s, Sample& out, std::string* formatName = nullptr);

class MusicSource;

// Opens the stream (from its position) for streamed music; takes the stream.
// The same errors as decodeSampleFile but ERR_MEM: nothing is held but a
// block.
int32_t openDecodedSource(io::StreamPtr s, std::unique_ptr<MusicSource>& out, std::string* formatName);

// Whether the decoder takes the stream (read from its current position,
// which is restored).
bool decoderTakes(io::Stream* s);

}  // namespace audio
