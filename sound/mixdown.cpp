// MixSample's mixer: per output frame, each source is read at its truncated
// position, widened to 24 bits, scaled and summed; the sums are clipped and
// shifted down to the output layout.
#include "sound/mixdown.h"

#include <algorithm>
#include <cmath>

#include "base/error_codes.h"

namespace audio {
namespace {

// Mixes a list of samples into one new sample, one output frame at a time. Each source gets a
// SourceState with its fractional read position, its step per output frame and the number of
// frames it has used of its length. These advance only from the source's threshold on. The result
// is built apart and handed to `out` at the end, so a failed allocation leaves `out` as it was.
struct SourceState {
    const MixSource* src;
    uint64_t frames;
    double position;
    double step;
    int64_t contributed = 0;
};

}  // namespace

int32_t mixSamples(const std::vector<MixSource>& sources, uint64_t frames, int32_t pitch, int32_t format, Sample& out) {
    Sample result;
    if (int32_t err = allocateFrames(result, format, frames)) return err;
    std::vector<SourceState> states;
    states.reserve(sources.size());
    // The step is the ratio of the rates: a 16000 Hz source in an 8000 Hz mix moves 2 frames at a
    // time.
    for (const MixSource& s : sources)
        states.push_back({&s, s.sample->frames(), static_cast<double>(s.offset), s.pitch / pitch});
    bool stereoOut = channelsOf(format) == 2;
    bool wide = bytesPerValue(format) == 2;
    for (uint64_t f = 0; f < frames; ++f) {
        int64_t left = 0, right = 0;
        for (SourceState& st : states) {
            const MixSource& src = *st.src;
            if (static_cast<int64_t>(f) < src.threshold) continue;
            if (src.length >= 0 && st.contributed >= src.length) continue;
            // Counted before the end-of-sample test, so silent frames after an unlooped source
            // also use up its length.
            ++st.contributed;
            uint64_t index = static_cast<uint64_t>(st.position);
            st.position += st.step;
            if (index >= st.frames) {
                if (!src.loop || st.frames == 0) continue;
                index %= st.frames;
            }
            int64_t l = widenTo24(*src.sample, index, 0);
            int64_t r = channelsOf(src.sample->format) == 2 ? widenTo24(*src.sample, index, 1) : l;
            if (src.scale != 1.0) {
                l = std::llround(static_cast<double>(l) * src.scale);
                r = std::llround(static_cast<double>(r) * src.scale);
            }
            left += l;
            right += r;
        }
        left = std::clamp<int64_t>(left, -0x800000, 0x7FFFFF);
        right = std::clamp<int64_t>(right, -0x800000, 0x7FFFFF);
        if (stereoOut) {
            storeValue(result, 2 * f, static_cast<int32_t>(wide ? left >> 8 : left >> 16));
            storeValue(result, 2 * f + 1, static_cast<int32_t>(wide ? right >> 8 : right >> 16));
        } else {
            // Of the nine shifts, one averages the two sides and eight go from 24 to 16 bits: two
            // sides at 0x7FFFFF give 0xFFFFFE >> 9 = 32767. 8-bit output shifts eight more.
            storeValue(result, f, static_cast<int32_t>(wide ? (left + right) >> 9 : (left + right) >> 17));
        }
    }
    out.pcm = std::move(result.pcm);
    out.format = format;
    out.swapped = false;
    out.pitch = pitch;
    out.volume = kDefaultVolume;
    out.panning = kDefaultPanning;
    return ERR_NONE;
}

}  // namespace audio
