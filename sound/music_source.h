// Sound files read block by block for streamed music: the source stays open
// and only the frames asked for are read. 8SVX, 16SV and WAVE are read here;
// other formats through the decoder (sound_decoder.h). A source is used by
// one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "io/stream.h"
#include "sound/sample_readers.h"

namespace audio {

class MusicSource {
public:
    virtual ~MusicSource() = default;
    virtual int32_t format() const = 0;   // SampleFormat of the data in the file
    virtual int32_t rate() const = 0;
    virtual uint64_t frames() const = 0;  // as many as the file holds
    virtual int64_t bitRate() const = 0;  // of the data as stored, bits per second
    virtual bool seekable() const = 0;
    // Reads up to `frames` frames from the position as 16-bit stereo; fewer
    // only at the end of the data or on a read error, which failed() then
    // reports (and every later read returns 0).
    virtual int64_t read(int16_t* stereo, int64_t frames) = 0;
    virtual bool failed() const = 0;
    // Moves to a frame (0 rewinds for the next run); false when it cannot.
    virtual bool seekFrame(uint64_t frame) = 0;
};

// A source over the PCM of an 8SVX, 16SV or WAVE file whose layout was read
// from `s`; takes the stream. A frame count the header claims beyond the end
// of the file is cut to what the file has (the layout already holds that).
std::unique_ptr<MusicSource> openPcmFileSource(io::StreamPtr s, const PcmFileLayout& layout);

}  // namespace audio
