// MixSample's mixer and the voice mixer behind the audio device, rendered
// offline through the null device so that results do not depend on time.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/error_codes.h"
#include "platform/null/null_backend.h"
#include "sound/mixdown.h"
#include "sound/notifications.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Checks two mixers against sample values worked out by hand. The MixSamples tests call mixSamples
// directly with constant or ramp samples and compare the stored values. The VoiceMixerTest tests
// build a VoicePlan by passes or by time, prepare and start it, pull frames from the null device,
// and then look at the frames, the notifications or the voice states. Samples there are made at
// the mixer's own output rate, so one source frame matches one output frame.
Sample constant(int32_t format, uint64_t frames, int32_t value, int32_t pitch) {
    Sample s;
    EXPECT_EQ(sampleFromValues(s, format, std::vector<double>(frames * static_cast<uint64_t>(channelsOf(format)), value), 0), ERR_NONE);
    s.pitch = pitch;
    return s;
}

TEST(MixSamples, ClipsAndShiftsPerLayout) {
    Sample loud = constant(FMT_S16_MONO, 4, 32767, 8000);
    Sample quiet = constant(FMT_S8_MONO, 4, -64, 8000);
    struct Case {
        const char* name;
        std::vector<const Sample*> sources;
        int32_t format;
        int32_t expected;  // first value
    };
    // Widened to 24 bits, -64 is -64 * 65536. Shifted down by 8 that is -16384; in mono the two
    // equal sides are added and shifted by 17, which gives -64 again.
    const Case cases[] = {
        {"two full-scale 16-bit clip, not wrap", {&loud, &loud}, FMT_S16_STEREO, 32767},
        {"mono 16-bit is (L + R) >> 9", {&loud, &loud}, FMT_S16_MONO, 32767},
        {"8-bit -64 stays -64 in 8-bit mono", {&quiet}, FMT_S8_MONO, -64},
        {"8-bit -64 widens to -16384 in 16-bit", {&quiet}, FMT_S16_STEREO, -16384},
        {"16-bit to 8-bit keeps the top byte", {&loud}, FMT_S8_STEREO, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MixSource> sources;
        for (const Sample* s : c.sources) sources.push_back({s, static_cast<double>(s->pitch)});
        Sample out;
        ASSERT_EQ(mixSamples(sources, 4, 8000, c.format, out), ERR_NONE);
        EXPECT_EQ(valueAt(out, 0), c.expected);
        EXPECT_EQ(out.volume, 64);
        EXPECT_EQ(out.panning, 128);
    }
}

TEST(MixSamples, StepThresholdLengthLoopAndScale) {
    Sample ramp;
    ASSERT_EQ(sampleFromValues(ramp, FMT_S8_MONO, {0, 10, 20, 30}, 0), ERR_NONE);
    ramp.pitch = 8000;
    struct Case {
        const char* name;
        MixSource src;
        std::vector<int32_t> expected;
    };
    // The fields after the sample are pitch, offset, threshold, length, loop and scale. In the
    // fourth case output frames 0 and 1 lie before the threshold, frames 2 to 4 read source frames
    // 1 to 3, and the length of 3 then silences the source although it loops.
    const Case cases[] = {
        {"half speed repeats frames", {&ramp, 4000}, {0, 0, 10, 10, 20, 20, 30, 30}},
        {"double speed loops", {&ramp, 16000}, {0, 20, 0, 20, 0, 20, 0, 20}},
        {"no loop ends", {&ramp, 8000, 0, 0, -1, false}, {0, 10, 20, 30, 0, 0, 0, 0}},
        {"offset, threshold and length", {&ramp, 8000, 1, 2, 3}, {0, 0, 10, 20, 30, 0, 0, 0}},
        {"scale is rounded", {&ramp, 8000, 0, 0, -1, true, 0.5}, {0, 5, 10, 15, 0, 5, 10, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sample out;
        ASSERT_EQ(mixSamples({c.src}, 8, 8000, FMT_S8_STEREO, out), ERR_NONE);
        std::vector<int32_t> left;
        for (uint64_t f = 0; f < 8; ++f) left.push_back(valueAt(out, 2 * f));
        EXPECT_EQ(left, c.expected);
    }
}

class VoiceMixerTest : public ::testing::Test {
protected:
    void SetUp() override {
        configureOutput(false, 64);
        useOutputDevice(&platform::nullAudio());
        ASSERT_TRUE(ensureOutput());
        // Recording and notifications are emptied after the output is open, so that a test sees
        // only its own.
        platform::nullAudio().clearRecording();
        clearNotifications();
        setNotificationsWanted(true, true, true);
    }
    void TearDown() override {
        setNotificationsWanted(false, false, false);
        closeOutput();
        useOutputDevice(nullptr);
    }
    // Plays the plans together and pulls `frames` frames offline.
    std::vector<int16_t> play(std::vector<VoicePlan> plans, int frames) {
        // A negative result means that no voice took the plan. The plans are all prepared before
        // one call starts them.
        for (const VoicePlan& p : plans) EXPECT_GE(voiceMixer().prepare(p), 0);
        voiceMixer().startPrepared();
        return platform::nullAudio().pull(frames);
    }
};

TEST_F(VoiceMixerTest, GainsPanningAndMasterVolume) {
    int rate = voiceMixer().outputRate();
    Sample s = constant(FMT_S16_MONO, static_cast<uint64_t>(rate), 16384, rate);
    struct Case {
        const char* name;
        int32_t volume, pan, master;
        int16_t left, right;
    };
    // At start-up volume 64 one voice at volume 64 plays at unity gain; a
    // centred pan halves each side.
    const Case cases[] = {
        {"centred", 64, 128, 64, 8192, 8192},
        {"left", 64, 0, 64, 16384, 0},
        {"right", 64, 255, 64, 0, 16384},
        {"half volume", 32, 0, 64, 8192, 0},
        {"master 16", 64, 0, 16, 4096, 0},
    };
    // Centred, 16384 comes out as 8192 on both sides; with master 16 instead of 64 the left side
    // falls to a quarter, 4096.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setMasterVolume(c.master);
        VoicePlan p = planByPasses(s, 1);
        p.volume = c.volume;
        p.panning = c.pan;
        p.pitch = s.pitch;
        auto out = play({p}, 16);
        EXPECT_EQ(out[0], c.left);
        EXPECT_EQ(out[1], c.right);
        // Frees the voice, so the next case is heard alone.
        voiceMixer().stopAll();
    }
}

TEST_F(VoiceMixerTest, FullVoicesClipInsteadOfWrappingAndANinthIsRefused) {
    int rate = voiceMixer().outputRate();
    Sample s = constant(FMT_S16_MONO, 64, 30000, rate);
    std::vector<VoicePlan> plans;
    for (int i = 0; i < kVoiceCount; ++i) {
        VoicePlan p = planByPasses(s, 1);
        p.pitch = rate;
        // Fully left, so that no voice is halved by a centred pan and the sum goes far past 16
        // bits.
        p.panning = 0;
        plans.push_back(p);
    }
    auto out = play(plans, 8);
    EXPECT_EQ(out[0], 32767);
    // Only 8 of the 64 frames were played, so the voices are all still busy.
    EXPECT_EQ(voiceMixer().prepare(planByPasses(s, 1)), -1);
}

TEST_F(VoiceMixerTest, PlayTimeRepeatsPassesAndNotifies) {
    int rate = voiceMixer().outputRate();
    Sample s = constant(FMT_S8_MONO, static_cast<uint64_t>(rate), 100, rate);  // a 1000 ms pass
    // 2500 ms is two whole passes and half of a third: the cut pass counts in passes, and finalMs
    // and finalFrames give its length.
    VoicePlan p = planByTime(s, 2500, rate);
    EXPECT_EQ(p.passes, 3);
    EXPECT_EQ(p.finalMs, 500);
    EXPECT_EQ(p.finalFrames, static_cast<uint64_t>(rate / 2));
    p.pitch = rate;
    auto out = play({p}, rate * 3);
    // Sound up to 2.5 s, silence after.
    size_t lastSound = 0;
    // Looks at the left side only. At 48000 Hz the last sounding frame is 119999, the one just
    // before 2.5 s.
    for (size_t f = 0; f < out.size() / 2; ++f)
        if (out[2 * f]) lastSound = f;
    EXPECT_EQ(lastSound, static_cast<size_t>(rate * 5 / 2 - 1));
    std::vector<SoundNotification> notes;
    takeSoundNotifications(notes);
    // Two restarts, at 1000 and 2000 ms, and one end; the end of the cut pass is not reported as a
    // loop.
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].kind, NOTE_SAMPLE_LOOP);
    EXPECT_EQ(notes[0].starts, 2);
    EXPECT_EQ(notes[0].time, 1000);
    EXPECT_EQ(notes[1].time, 2000);
    EXPECT_EQ(notes[2].kind, NOTE_SAMPLE_END);
    EXPECT_EQ(notes[2].time, 2500);
    EXPECT_EQ(voiceMixer().voiceState(0), VOICE_FREE);
}

TEST_F(VoiceMixerTest, SamplesShorterThanAMillisecondDoNotDivideByZero) {
    int rate = voiceMixer().outputRate();
    Sample s = constant(FMT_S8_MONO, 10, 50, rate);  // 10 frames: 0.2 ms
    VoicePlan p = planByTime(s, 3, rate);
    EXPECT_EQ(p.passMs, 0);
    // With passMs truncated to 0, the count has to come from frames: at 48000 Hz, 3 ms are 144
    // frames, which is 14 whole passes of 10 and a cut one, 15 in all.
    EXPECT_EQ(p.passes, static_cast<int64_t>(rate * 3 / 1000 / 10 + 1));
    p.pitch = rate;
    auto out = play({p}, rate / 100);
    EXPECT_NE(out[0], 0);
    EXPECT_EQ(out[2 * (rate * 3 / 1000 + 1)], 0);
    Sample empty = constant(FMT_S8_MONO, 0, 0, rate);
    // A sample without frames is still accepted by prepare, but its voice must become free again
    // rather than stay busy.
    play({planByTime(empty, 1000, rate)}, 64);
    EXPECT_EQ(voiceMixer().voiceState(0), VOICE_FREE);
}

}  // namespace
}  // namespace audio
