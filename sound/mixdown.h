// The software mixer of MixSample: any number of samples resampled into one
// new sample, in 24-bit arithmetic with clipping.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/sample.h"

namespace audio {

struct MixSource {
    const Sample* sample = nullptr;
    double pitch = 0;        // source rate; >= 1
    int64_t offset = 0;      // first source frame
    int64_t threshold = 0;   // output frame at which it begins
    int64_t length = -1;     // output frames it contributes; < 0 unlimited
    bool loop = true;
    double scale = 1.0;
};

// Mixes the sources into `frames` frames of `format` at `pitch`; the result
// has volume 64 and panning 128.
int32_t mixSamples(const std::vector<MixSource>& sources, uint64_t frames, int32_t pitch, int32_t format, Sample& out);

}  // namespace audio
