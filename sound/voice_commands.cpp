// Voice commands: PlaySample, StopSample, WaitSampleEnd, IsSamplePlaying,
// SetVolume, SetPanning, SetPitch, SetMasterVolume, IsSound. While sound is
// off they do nothing and succeed.
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/error_codes.h"
#include "framework/args.h"
#include "sound/sound_handlers.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Implements the script commands that play samples and change running voices. Each sample command
// looks up its object first, so a bad reference is reported even while sound is off. PlaySample
// turns its arguments into voice plans, then opens the output and hands the plans to the mixer
// under one lock. The setters store the new value in the sample, where later plays pick it up, and
// then pass it to voices already playing it.
constexpr int kMaxSamplesPerPlay = 4;
// As a pass count this is never reached in practice, so the voice goes on until it is stopped.
constexpr int64_t kUntilStopped = INT64_MAX;

// One (id, options) pair of PlaySample as a voice plan.
int32_t readPlayPair(VmState* L, int index, VoicePlan& plan) {
    int32_t err = 0;
    SampleObject* so = findSample(L, index, err);
    if (!so) return err;
    const Sample& s = so->sample;
    // The sample's own settings are the defaults; options change this play only and are not
    // written back.
    int32_t volume = s.volume, panning = s.panning, pitch = s.pitch;
    int64_t times = 1;
    double time = 0;
    bool byTime = false;
    // The options may be missing after the last id, in which case the sample plays once.
    int type = fw::hasArg(L, index + 1) ? vm::vmType(L, index + 1) : 0;
    if (type == 5) {
        double v;
        if (fw::getNumberOrPercentField(L, index + 1, "volume", 64, false, v)) volume = static_cast<int32_t>(std::clamp(v, 0.0, 64.0));
        if (fw::getNumberField(L, index + 1, "panning", v)) panning = panningFromNumber(v);
        if (fw::getNumberField(L, index + 1, "pitch", v)) {
            // Written as a negated comparison so that NaN is refused too.
            if (!(v >= kMinPitch)) return ERR_LOWFREQ;
            pitch = static_cast<int32_t>(std::min(v, 2147483647.0));
        }
        if (fw::getNumberField(L, index + 1, "time", time)) {
            if (!(time > 0)) return ERR_WRONGUSAGE;
            byTime = true;
        }
        if (fw::getNumberField(L, index + 1, "times", v)) {
            // A value below 1 means until stopped, and fractions are cut off: 2.7 plays twice. The
            // cap keeps the conversion within int64 range. When both fields are given, times wins
            // over time.
            times = v < 1 ? kUntilStopped : static_cast<int64_t>(std::min(v, 9e15));
            byTime = false;
        }
    } else if (type != 0) {
        double v = fw::checkNumber(L, index + 1);
        times = v < 1 ? kUntilStopped : static_cast<int64_t>(std::min(v, 9e15));
    }
    plan = byTime ? planByTime(s, static_cast<int64_t>(std::min(time, 9e12)), pitch) : planByPasses(s, times);
    // The planners fill in only the sample, passes and lengths; the rest is set here.
    plan.id = so->header.id;
    plan.handle = so->header.handle;
    plan.volume = volume;
    plan.panning = panning;
    plan.pitch = pitch;
    return ERR_NONE;
}

SampleObject* sampleArg(VmState* L, int index, int32_t& err) { return findSample(L, index, err); }

}  // namespace

int cmdPlaySample(VmState* L) {
    fw::checkArgCount(L, 1, -1);
    int top = vm::vmGetTop(L);
    // A trailing id without options counts as a pair: 7 arguments make 4 pairs and pass, 9 make 5
    // and fail.
    if ((top + 1) / 2 > kMaxSamplesPerPlay) return ERR_WRONGUSAGE;
    VoicePlan plans[kMaxSamplesPerPlay];
    int count = 0;
    // All pairs are read before a voice is claimed, so an error in a later pair starts nothing.
    for (int i = 1; i <= top; i += 2)
        if (int32_t err = readPlayPair(L, i, plans[count++])) return err;
    if (!ensureOutput()) return 0;
    // The lock spans preparing and starting, so the device cannot render between them and the
    // samples begin together.
    OutputLock lock;
    VoiceMixer& mixer = voiceMixer();
    for (int i = 0; i < count; ++i) {
        if (mixer.prepare(plans[i]) < 0) {
            // Starting is all or nothing: voices claimed for earlier pairs are given back.
            mixer.freePrepared();
            return ERR_NOCHANNEL;
        }
    }
    mixer.startPrepared();
    return 0;
}

int cmdStopSample(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    OutputLock lock;
    voiceMixer().stop(&so->sample);
    return 0;
}

// Polls every 2 ms and holds the script thread meanwhile. samplePlaying takes the lock only for
// each check, and with sound off the command returns at once.
int cmdWaitSampleEnd(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    while (samplePlaying(so)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}

int cmdIsSamplePlaying(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    vm::vmPushNumber(L, samplePlaying(so) ? 1 : 0);
    return 1;
}

int cmdSetVolume(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    so->sample.volume = readVolumeArg(L, 2);
    OutputLock lock;
    voiceMixer().setVolume(&so->sample, so->sample.volume);
    return 0;
}

int cmdSetPanning(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    so->sample.panning = readPanningArg(L, 2);
    OutputLock lock;
    voiceMixer().setPanning(&so->sample, so->sample.panning);
    return 0;
}

int cmdSetPitch(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    SampleObject* so = sampleArg(L, 1, err);
    if (!so) return err;
    double pitch = fw::checkNumber(L, 2);
    if (!(pitch >= kMinPitch)) return ERR_LOWFREQ;
    // Larger pitches are capped at the int32 maximum before the conversion.
    so->sample.pitch = static_cast<int32_t>(std::min(pitch, 2147483647.0));
    OutputLock lock;
    voiceMixer().setPitch(&so->sample, so->sample.pitch);
    return 0;
}

int cmdSetMasterVolume(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t volume = readVolumeArg(L, 1);
    // The output must be opened first, because opening it sets the master volume back to 64.
    if (ensureOutput()) setMasterVolume(volume);
    return 0;
}

int cmdIsSound(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // Asking opens the output if it is still closed, so the answer reflects a real attempt.
    vm::vmPushNumber(L, ensureOutput() ? 1 : 0);
    return 1;
}

}  // namespace audio
