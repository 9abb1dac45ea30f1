// The audio output: -nosound keeps sound off, and LV_SOUND_WAVE writes the
// mix to a WAVE file that sox reads.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "base/error_codes.h"
#include "sound/sound_output.h"
#include "sound/testing/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace audio {
namespace {

// Checks the output with sound disabled and with a WAVE file in place of a device. The output is
// one shared object, so each test closes it again, and the second also removes the environment
// variables it set. The second test plays a sample, waits for its voice to end, and then inspects
// the file on disk.
TEST(SoundOutput, NoSoundKeepsEverythingOff) {
    configureOutput(true, 30);
    EXPECT_FALSE(ensureOutput());
    EXPECT_FALSE(outputIsOn());
    closeOutput();
    configureOutput(false, 30);
}

TEST(SoundOutput, WaveFileReceivesTheMix) {
    testsupport::TempDir dir;
    std::string path = dir.file("mix.wav");
    setenv("LV_SOUND_WAVE", path.c_str(), 1);
    setenv("LV_SOUND_WAVE_FAST", "1", 1);
    configureOutput(false, 64);
    // Closing after configuring is needed: a state left Off by an earlier noSound run becomes
    // Closed only here, with noSound already false.
    closeOutput();
    ASSERT_TRUE(ensureOutput());
    Sample s;
    ASSERT_EQ(sampleFromValues(s, FMT_S16_MONO, std::vector<double>(4800, 16384), 0), ERR_NONE);
    // The pitch equals the output rate, so one sample frame makes one output frame.
    s.pitch = 48000;
    {
        OutputLock lock;
        // Two passes of 4800 frames give 9600 frames of 4 bytes, the size checked below on top of
        // the 44 header bytes.
        VoicePlan p = planByPasses(s, 2);
        p.pitch = s.pitch;
        p.panning = 0;
        ASSERT_GE(voiceMixer().prepare(p), 0);
        voiceMixer().startPrepared();
    }
    // Polls up to 2000 times, releasing the lock between polls so that the mixing can go on.
    for (int i = 0; i < 2000; ++i) {
        {
            OutputLock lock;
            if (!voiceMixer().isPlaying(&s)) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    closeOutput();
    unsetenv("LV_SOUND_WAVE");
    unsetenv("LV_SOUND_WAVE_FAST");
    auto bytes = soundtest::readFile(path);
    ASSERT_GT(bytes.size(), 44u + 9600u * 4u);
    if (!soundtest::haveTool("soxi")) GTEST_SKIP() << "sox not installed";
    EXPECT_EQ(std::stoi(soundtest::runTool("soxi -r " + path)), 48000);
    EXPECT_EQ(std::stoi(soundtest::runTool("soxi -c " + path)), 2);
    // The left channel holds the voice at half scale, the right is silent.
    std::string left = soundtest::runTool("sox " + path + " -n remix 1 stat 2>&1 | grep 'Maximum amplitude'");
    std::string right = soundtest::runTool("sox " + path + " -n remix 2 stat 2>&1 | grep 'Maximum amplitude'");
    EXPECT_NE(left.find("0.5"), std::string::npos) << left;
    EXPECT_NE(right.find("0.000000"), std::string::npos) << right;
}

}  // namespace
}  // namespace audio
