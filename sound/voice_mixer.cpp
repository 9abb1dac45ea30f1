// Voice planning, the voice "sound started" rules and the output mixer: per
// voice the position advances by rate / output rate in 32.32 fixed point, the
// value at the truncated position is widened to 24 bits and weighted by the
// voice's volume and pan; the sums take the master gain G / 8 (G is 8.0 at
// start-up volume 64, which plays one voice at unity), are clipped to 24 bits
// and stored as 16 bits.
#include "sound/voice_mixer.h"

#include <algorithm>
#include <cstring>

#include "sound/notifications.h"

namespace audio {
namespace {

// Mixes samples and streamed music into interleaved 16-bit stereo. A sample voice goes from free
// to prepared to playing and back to free; a music voice goes straight from free to music. render
// works in chunks of at most kChunk frames: each active voice adds to 64-bit sums, which are then
// scaled, clipped and stored. When a sample voice reaches the end of a pass, nextSound queues
// another or frees the voice. The mixer takes no lock itself, so callers on other threads must
// hold the output's lock.
constexpr int kChunk = 256;

// Reads one value and widens it to 24 bits. Unsigned bytes are centred first: 128 becomes 0 and
// 255 becomes 127 * 65536. A 16-bit value is multiplied by 256, so -1 becomes -256. The format is
// a template argument, so it is settled at compile time and not for each frame.
template <int Format>
inline int32_t read24(const uint8_t* pcm, uint64_t frame, int channel, bool swapped) {
    constexpr int channels = (Format == FMT_S8_STEREO || Format == FMT_U8_STEREO || Format == FMT_S16_STEREO) ? 2 : 1;
    uint64_t i = frame * channels + static_cast<uint64_t>(channel);
    if constexpr (Format == FMT_S16_MONO || Format == FMT_S16_STEREO) {
        uint16_t v;
        // Copying the bytes avoids a misaligned 16-bit read.
        std::memcpy(&v, pcm + 2 * i, 2);
        if (swapped) v = static_cast<uint16_t>((v >> 8) | (v << 8));
        return static_cast<int16_t>(v) * 256;
    } else if constexpr (Format == FMT_U8_MONO || Format == FMT_U8_STEREO) {
        return (static_cast<int32_t>(pcm[i]) - 128) * 65536;
    } else {
        return static_cast<int8_t>(pcm[i]) * 65536;
    }
}

// One pass of a voice through `frames` output frames up to the end of the
// sound now playing; returns the frames done.
template <int Format>
int mixRun(const uint8_t* pcm, bool swapped, uint64_t length, uint64_t& position, uint64_t step, int64_t gl, int64_t gr,
           int64_t* left, int64_t* right, int frames) {
    constexpr bool stereo = Format == FMT_S8_STEREO || Format == FMT_U8_STEREO || Format == FMT_S16_STEREO;
    int n = 0;
    for (; n < frames; ++n) {
        // The upper 32 bits are the frame number, the lower 32 the fraction between frames.
        uint64_t index = position >> 32;
        if (index >= length) break;
        int64_t l = read24<Format>(pcm, index, 0, swapped);
        int64_t r = stereo ? read24<Format>(pcm, index, 1, swapped) : l;
        // Values are added to the sums, not stored, since other voices share the same buffers.
        left[n] += l * gl;
        right[n] += r * gr;
        // At the end the position may lie past the length; nextSound carries that excess into the
        // next pass.
        position += step;
    }
    return n;
}

using RunFn = int (*)(const uint8_t*, bool, uint64_t, uint64_t&, uint64_t, int64_t, int64_t, int64_t*, int64_t*, int);
// Indexed by the sample's format value, so the order here must match the numbering of the FMT
// constants.
constexpr RunFn kRuns[] = {mixRun<FMT_U8_MONO>,  mixRun<FMT_U8_STEREO>,  mixRun<FMT_S8_MONO>,
                           mixRun<FMT_S8_STEREO>, mixRun<FMT_S16_MONO>, mixRun<FMT_S16_STEREO>};

}  // namespace

// Returns the right-hand share in 16.16, from 0 to 0x10000. The centre is set apart to give
// exactly one half, since 128 * 0x101 would be 0x8080. Pan 64 gives 0x4040, about a quarter.
int64_t panRightGain(int32_t pan) {
    if (pan <= 0) return 0;
    if (pan == 128) return 0x8000;
    if (pan >= 255) return 0x10000;
    return static_cast<int64_t>(pan) * 0x101;
}

VoicePlan planByPasses(const Sample& s, int64_t times) {
    VoicePlan p;
    p.sample = &s;
    // Counts below 1 still play once. Each pass is a full one, so the final length is the whole
    // sample.
    p.passes = std::max<int64_t>(times, 1);
    p.finalFrames = s.frames();
    p.passMs = passMilliseconds(s.frames(), s.pitch);
    p.finalMs = p.passMs;
    return p;
}

// Splits a playing time into full passes and a shorter last one. If a pass lasts 1000 ms at pitch
// 48000, 2500 ms gives 3 passes, the last with 500 ms or 24000 frames. An exact multiple such as
// 2000 ms also gives 3 passes, the last with no frames.
VoicePlan planByTime(const Sample& s, int64_t ms, int32_t pitch) {
    VoicePlan p;
    p.sample = &s;
    uint64_t frames = s.frames();
    int64_t d = passMilliseconds(frames, pitch);
    p.passMs = d;
    // An empty sample is handled first, because the frame count is a divisor further down.
    if (frames == 0) {
        p.passes = 1;
    } else if (d > 0) {
        p.passes = ms / d + 1;
        p.finalMs = ms % d;
        p.finalFrames = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(p.finalMs) / 1000;
    } else {
        // A pass shorter than a millisecond: count in frames instead.
        uint64_t total = static_cast<uint64_t>(pitch) * static_cast<uint64_t>(ms) / 1000;
        // For 20 frames at pitch 48000 and 7 ms, the total is 336 frames: 17 passes, the last with
        // 16 frames.
        p.passes = static_cast<int64_t>(total / frames) + 1;
        p.finalFrames = total % frames;
        // passMs is 0 in this case, so finalMs must carry the whole time for the end notification
        // to add up.
        p.finalMs = ms;
    }
    return p;
}

// Divides the voice's gain between the sides, so panning moves loudness and does not add any. With
// a volume gain of 0x10000 and pan 64, the left gets 0xBFC0 and the right 0x4040.
void VoiceMixer::setGains(Voice& v, int32_t volume, int32_t pan) {
    int64_t vol = volumeGain(std::clamp(volume, 0, 64));
    int64_t right = panRightGain(pan);
    v.gainLeft = vol * (0x10000 - right) >> 16;
    v.gainRight = vol * right >> 16;
}

void VoiceMixer::setStep(Voice& v, int32_t rate) {
    // The step is a 32.32 ratio: rate 24000 at output rate 48000 gives 0x80000000, half a source
    // frame per output frame. A negative rate counts as 0.
    v.step = (static_cast<uint64_t>(std::max(rate, 0)) << 32) / static_cast<uint64_t>(outputRate_);
}

// Claims the first free voice and returns its index, or -1 when none is free. A prepared voice
// stays silent until startPrepared. The plan holds a plain pointer to the sample, which must
// therefore outlive the voice or be stopped first.
int VoiceMixer::prepare(const VoicePlan& plan) {
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices_[i];
        if (v.state != VOICE_FREE) continue;
        v.state = VOICE_PREPARED;
        v.plan = plan;
        v.passesStarted = 1;
        // A single pass is also the last one, so it takes the final length.
        v.length = plan.passes == 1 ? plan.finalFrames : plan.sample->frames();
        v.position = 0;
        setStep(v, plan.pitch);
        setGains(v, plan.volume, plan.panning);
        v.stream = nullptr;
        return i;
    }
    return -1;
}

void VoiceMixer::startPrepared() {
    for (Voice& v : voices_)
        if (v.state == VOICE_PREPARED) v.state = VOICE_PLAYING;
}

void VoiceMixer::freePrepared() {
    for (Voice& v : voices_)
        if (v.state == VOICE_PREPARED) v.state = VOICE_FREE;
}

// Frees every voice of this sample, including prepared ones, and posts no end notification. Music
// voices have their own state and are not touched.
void VoiceMixer::stop(const Sample* s) {
    for (Voice& v : voices_)
        if ((v.state == VOICE_PLAYING || v.state == VOICE_PREPARED) && v.plan.sample == s) v.state = VOICE_FREE;
}

void VoiceMixer::stopAll() {
    for (Voice& v : voices_) v.state = VOICE_FREE;
}

bool VoiceMixer::isPlaying(const Sample* s) const {
    for (const Voice& v : voices_)
        if ((v.state == VOICE_PLAYING || v.state == VOICE_PREPARED) && v.plan.sample == s) return true;
    return false;
}

void VoiceMixer::setVolume(const Sample* s, int32_t volume) {
    for (Voice& v : voices_)
        if (v.state == VOICE_PLAYING && v.plan.sample == s) {
            // The plan keeps the current volume because a later panning change computes both gains
            // again from it.
            v.plan.volume = volume;
            setGains(v, volume, v.plan.panning);
        }
}

void VoiceMixer::setPanning(const Sample* s, int32_t pan) {
    for (Voice& v : voices_)
        if (v.state == VOICE_PLAYING && v.plan.sample == s) {
            v.plan.panning = pan;
            setGains(v, v.plan.volume, pan);
        }
}

// Only the step changes; the voice goes on from its current position and keeps the pass lengths
// already planned.
void VoiceMixer::setPitch(const Sample* s, int32_t pitch) {
    for (Voice& v : voices_)
        if (v.state == VOICE_PLAYING && v.plan.sample == s) {
            v.plan.pitch = pitch;
            setStep(v, pitch);
        }
}

// The voice has played its sound to the end: queue the next pass, or end.
bool VoiceMixer::nextSound(int index) {
    Voice& v = voices_[index];
    const VoicePlan& p = v.plan;
    if (v.passesStarted >= p.passes) {
        v.state = VOICE_FREE;
        if (notificationWanted(NOTE_SAMPLE_END))
            postNotification({NOTE_SAMPLE_END, p.id, p.handle, (v.passesStarted - 1) * p.passMs + p.finalMs, v.passesStarted});
        return false;
    }
    // The old length is needed below, after v.length has been replaced.
    uint64_t ended = v.length;
    ++v.passesStarted;
    v.length = v.passesStarted == p.passes ? p.finalFrames : p.sample->frames();
    // Only the finished length is subtracted, so the fraction past the end carries over and loops
    // keep their pitch. With length 100 and position 100.5 the next pass starts at 0.5.
    v.position -= std::min(v.position, ended << 32);
    if (notificationWanted(NOTE_SAMPLE_LOOP))
        postNotification({NOTE_SAMPLE_LOOP, p.id, p.handle, (v.passesStarted - 1) * p.passMs, v.passesStarted});
    return true;
}

void VoiceMixer::mixSampleVoice(int index, int64_t* left, int64_t* right, int frames) {
    Voice& v = voices_[index];
    RunFn run = kRuns[v.plan.sample->format];
    const uint8_t* pcm = v.plan.sample->pcm.data();
    int done = 0;
    // A bounded number of empty sounds per block keeps a zero-length sample
    // with many passes from spinning here.
    for (int guard = 0; done < frames && guard < 64;) {
        int n = run(pcm, v.plan.sample->swapped, v.length, v.position, v.step, v.gainLeft, v.gainRight, left + done,
                    right + done, frames - done);
        done += n;
        // A short run means that the pass ended inside this block, so the rest is filled from the
        // next pass. If there is none, the voice is already free and adds nothing more.
        if (done < frames) {
            if (!nextSound(index)) return;
            if (n == 0) ++guard;
        }
    }
}

// Swaps the two music blocks: the used-up one is refilled from the stream and the other becomes
// current. Because reading runs one block ahead, the end shows only when the block switched to
// holds no frames.
bool VoiceMixer::refillMusic(Voice& v) {
    int other = v.current ^ 1;
    v.blockFrames[v.current] = v.stream->read(v.block[v.current], kMusicBlock);
    v.current = other;
    return v.blockFrames[v.current] > 0;
}

void VoiceMixer::mixMusicVoice(int index, int64_t* left, int64_t* right, int frames) {
    Voice& v = voices_[index];
    // The position does not move while paused, so the music resumes at the same frame.
    if (v.paused) return;
    for (int n = 0; n < frames; ++n) {
        uint64_t i = v.position >> 32;
        // This is a loop because a large step can jump over a whole short block. The length of
        // each finished block is subtracted, which keeps the fraction.
        while (i >= static_cast<uint64_t>(v.blockFrames[v.current])) {
            v.position -= static_cast<uint64_t>(v.blockFrames[v.current]) << 32;
            if (!refillMusic(v)) {
                v.state = VOICE_FREE;
                v.stream = nullptr;
                if (notificationWanted(NOTE_MUSIC_END)) postNotification({NOTE_MUSIC_END, v.plan.id, v.plan.handle, 0, 0});
                return;
            }
            i = v.position >> 32;
        }
        const int16_t* f = v.block[v.current] + 2 * i;
        left[n] += static_cast<int64_t>(f[0]) * 256 * v.gainLeft;
        right[n] += static_cast<int64_t>(f[1]) * 256 * v.gainRight;
        v.position += v.step;
    }
}

// Claims a free voice and reads both blocks at once on the calling thread, so rendering has data
// from the first frame. The voice keeps a plain pointer, so the stream must live until the voice
// ends or is stopped. Returns -1, without reading from the stream, when no voice is free.
int VoiceMixer::startMusic(MusicStream* stream, int32_t volume, int32_t id, void* handle) {
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = voices_[i];
        if (v.state != VOICE_FREE) continue;
        v.plan = VoicePlan{};
        v.plan.id = id;
        v.plan.handle = handle;
        v.plan.volume = volume;
        v.stream = stream;
        v.paused = false;
        v.position = 0;
        setStep(v, stream->rate());
        // Music plays centred at full volume on both sides.
        int64_t vol = volumeGain(std::clamp(volume, 0, 64));
        v.gainLeft = v.gainRight = vol;
        v.blockFrames[0] = v.blockFrames[1] = 0;
        v.current = 0;
        v.blockFrames[0] = stream->read(v.block[0], kMusicBlock);
        v.blockFrames[1] = stream->read(v.block[1], kMusicBlock);
        v.state = VOICE_MUSIC;
        return i;
    }
    return -1;
}

void VoiceMixer::stopMusic(int voice) {
    // Any index is accepted, including the -1 of a failed startMusic, and a voice that is not
    // playing music is left alone.
    if (voice < 0 || voice >= kVoiceCount || voices_[voice].state != VOICE_MUSIC) return;
    voices_[voice].state = VOICE_FREE;
    voices_[voice].stream = nullptr;
}

void VoiceMixer::pauseMusic(int voice, bool paused) {
    if (musicActive(voice)) voices_[voice].paused = paused;
}

void VoiceMixer::setMusicVolume(int voice, int32_t volume) {
    if (!musicActive(voice)) return;
    voices_[voice].plan.volume = volume;
    voices_[voice].gainLeft = voices_[voice].gainRight = volumeGain(std::clamp(volume, 0, 64));
}

bool VoiceMixer::musicActive(int voice) const {
    // The range is tested before the array is indexed.
    return voice >= 0 && voice < kVoiceCount && voices_[voice].state == VOICE_MUSIC;
}

void VoiceMixer::render(int16_t* out, int frames) {
    int64_t left[kChunk], right[kChunk];
    // A request of 1024 frames is mixed in four rounds of 256, which keeps the sums in fixed
    // buffers on the stack.
    while (frames > 0) {
        int n = std::min(frames, kChunk);
        std::fill_n(left, n, 0);
        std::fill_n(right, n, 0);
        // Free and prepared voices are skipped. A voice may free itself while it is being mixed.
        for (int i = 0; i < kVoiceCount; ++i) {
            if (voices_[i].state == VOICE_PLAYING) mixSampleVoice(i, left, right, n);
            else if (voices_[i].state == VOICE_MUSIC) mixMusicVoice(i, left, right, n);
        }
        for (int f = 0; f < n; ++f) {
            // Sums carry 16 fraction bits of voice gain; the master gain G
            // adds 16 more, and 3 bits divide it by eight.
            int64_t l = std::clamp<int64_t>((left[f] >> 16) * masterGain_ >> 19, -0x800000, 0x7FFFFF);
            // Start-up volume 64 gives G = 524288, which is 1 << 19, so the value passes
            // unchanged; volume 30 scales it to about 0.47.
            int64_t r = std::clamp<int64_t>((right[f] >> 16) * masterGain_ >> 19, -0x800000, 0x7FFFFF);
            // After clipping, dropping 8 bits always fits: the limits become -32768 and 32767.
            out[2 * f] = static_cast<int16_t>(l >> 8);
            out[2 * f + 1] = static_cast<int16_t>(r >> 8);
        }
        out += 2 * n;
        frames -= n;
    }
}

}  // namespace audio
