// Script-made music end to end: the FillMusicBuffer handler called by
// CreateMusic and by the event dispatcher, its frames rendered offline.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_codes.h"
#include "events/event_hooks.h"
#include "events/event_library.h"
#include "framework/debug_device.h"
#include "framework/error_context.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "libs/core/system/system_library.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"
#include "sound/custom_music.h"
#include "sound/sound_library.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"
#include "tests/support/applet_builder.h"

namespace audio {
namespace {

class MusicCallback : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend("null");
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(core::registerSystemLibrary(L), ERR_NONE);
        ASSERT_EQ(events::registerEventLibrary(L), ERR_NONE);
        ASSERT_EQ(registerSoundLibrary(L, false, 64), ERR_NONE);
        useOutputDevice(&platform::nullAudio());
        vm::vmSetTop(L, 0);
    }

    void TearDown() override {
        fw::setRuntimeOption(L, fw::RTO_EXITONERROR, 1);
        fw::runShutdownStages(fw::ShutdownStage::StatusConsole, fw::ShutdownStage::SamplesAndMusic);
        useOutputDevice(nullptr);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        events::eventHooks() = events::EventHooks{};
        setMusicCallbackHooks({});
    }

    std::string run(const std::string& source) { return testsupport::runScript(L, source); }

    vm::VmState* L = nullptr;
};

// The value the handler below writes at frame n: a saw that crosses the
// boundaries between requests, so a lost or repeated frame shows.
int16_t saw(int64_t n) { return static_cast<int16_t>((n % 500 - 250) * 100); }

const char* const kSawHandler = R"(
written = 0
Function fill(msg)
    Local data = {}
    For i = 0, msg.samples - 1 Do data[i] = ((written + i) % 500 - 250) * 100 End
    written = written + msg.samples
    FillMusicBuffer(msg.id, "pcm", msg.samples, {data = data})
    DebugPrint(msg.action, msg.id, msg.count, IIf(msg.count == 1, msg.samples, ""))
End
InstallEventHandler({FillMusicBuffer = fill})
)";

TEST_F(MusicCallback, DispatcherKeepsTheRingFilledWithoutGapsOrRepeats) {
    // Two seconds at once, inside CreateMusic; the ring holds three.
    EXPECT_EQ(run(std::string(kSawHandler) + "CreateMusic(1, 24000, #MONO16)\nPlayMusic(1)\n"),
              "FillMusicBuffer 1 1 48000\n");
    EXPECT_EQ(run("CheckEvent()"), "FillMusicBuffer 1 2 \n");
    EXPECT_EQ(run("CheckEvent()"), "");  // full: nothing asked

    std::vector<int16_t> heard = platform::nullAudio().pull(96000);  // one second of 24000 Hz frames
    EXPECT_EQ(run("CheckEvent()"), "FillMusicBuffer 1 3 \n");
    std::vector<int16_t> more = platform::nullAudio().pull(96000);
    heard.insert(heard.end(), more.begin(), more.end());

    // 24000 Hz on a 48000 Hz output: each frame twice, mono on both sides.
    ASSERT_EQ(heard.size(), 2u * 192000);
    int wrong = 0;
    for (size_t f = 0; f < 192000; ++f) {
        int16_t want = saw(static_cast<int64_t>(f / 2));
        if (heard[2 * f] != want || heard[2 * f + 1] != want) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(MusicCallback, PausedOrStoppedMusicAsksForNothing) {
    ASSERT_EQ(run(std::string(kSawHandler) + "CreateMusic(1, 8000, #MONO16)\n"), "FillMusicBuffer 1 1 16000\n");
    // Not playing: the third that is free stays free.
    EXPECT_EQ(run("CheckEvent()"), "");
    EXPECT_EQ(run("PlayMusic(1)\nPauseMusic(1)\nCheckEvent()"), "");
    EXPECT_EQ(run("ResumeMusic(1)\nCheckEvent()"), "FillMusicBuffer 1 2 \n");
}

TEST_F(MusicCallback, HandlerFailureFailsCreateMusicAndLeavesNoMusic) {
    std::string out = run(R"(
InstallEventHandler({FillMusicBuffer = Function(msg) FillMusicBuffer(msg.id, "noise", 10) End})
CreateMusic(2, 8000, #MONO8)
)");
    EXPECT_EQ(out, "error " + std::to_string(ERR_WRONGUSAGE));
    EXPECT_EQ(fw::findById(musicList(), 2), nullptr);
}

TEST_F(MusicCallback, RemovedHandlerIsNoHandler) {
    EXPECT_EQ(run(std::string(kSawHandler) + "InstallEventHandler({FillMusicBuffer = 0})\nCreateMusic(2, 8000, #MONO8)"),
              "error " + std::to_string(ERR_NOFMBHANDLER));
}

}  // namespace
}  // namespace audio
