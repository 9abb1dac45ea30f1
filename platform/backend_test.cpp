// Backend choice and the null backend's window, input and audio.
#include "platform/backend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/null/null_backend.h"
#include "platform/os/clock.h"

namespace platform {
namespace {

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the storage getenv returns may change with the setenv
        // that follows.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        // A null value means the variable is to be absent during the test.
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    // Tells a variable that was unset from one that was set but empty; old_ is empty in both
    // cases.
    bool had_ = false;
};

TEST(BackendChoice, FollowsRequestThenEnvironmentThenMachine) {
    struct Case {
        const char* what;
        const char* requested;
        const char* lvBackend;
        const char* videoDriver;
        const char* display;
        const char* chosen;
        bool ok;
    } cases[] = {
        {"no display: the null backend", "", nullptr, nullptr, nullptr, "null", true},
        {"SDL's dummy driver named on purpose", "", nullptr, "dummy", nullptr, "sdl", true},
        {"an X display", "", nullptr, nullptr, ":0", "sdl", true},
        {"the environment overrides the machine", "", "null", nullptr, ":0", "null", true},
        {"the command line overrides the environment", "SDL", "null", "dummy", nullptr, "sdl", true},
        {"unknown name: automatic choice, reported", "vulkan", nullptr, nullptr, nullptr, "null", false},
        {"sdl without any display is not usable", "sdl", nullptr, nullptr, nullptr, "null", false},
    };
    for (const Case& c : cases) {
        // All four variables are fixed for each case, so the session the test runs in cannot sway
        // the choice. They are restored at the end of each pass.
        ScopedEnv lv("LV_BACKEND", c.lvBackend), driver("SDL_VIDEODRIVER", c.videoDriver),
            display("DISPLAY", c.display), wayland("WAYLAND_DISPLAY", nullptr);
        // Must run before activeBackend(), which would otherwise still return the previous case's
        // choice.
        EXPECT_EQ(selectBackend(c.requested), c.ok) << c.what;
        EXPECT_STREQ(activeBackend().name, c.chosen) << c.what;
    }
    // The automatic choice falls back on the last entry, so the null backend has to stay there.
    EXPECT_STREQ(backendList().back()->name, "null");
}

TEST(NullBackend, WindowKeepsWhatWasPresented) {
    NullWindowSystem& ws = nullWindows();
    ws.reset();
    EXPECT_FALSE(ws.hasDesktop());
    EXPECT_EQ(ws.showMessageBox({"t", "b", {"OK"}, 0}), -1);
    WindowId id = ws.openWindow({"demo", 3, 2});
    ASSERT_NE(id, 0);
    // A 3x2 frame inside a wider buffer: the pitch must be honoured.
    const uint32_t buffer[] = {1, 2, 3, 99, 4, 5, 6, 99};
    EXPECT_TRUE(ws.present(id, {buffer, 3, 2, 4}));
    EXPECT_TRUE(ws.present(id, {buffer, 3, 2, 4}));
    const NullWindowState* w = ws.window(id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->presentCount, 2);
    // Two presents raise the count to 2 but leave six pixels: a frame replaces the one before it.
    EXPECT_EQ(w->pixels, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));
    ws.closeWindow(id);
    EXPECT_FALSE(ws.present(id, {buffer, 3, 2, 4}));
    // A width of 0 yields id 0, the value that stands for no window.
    EXPECT_EQ(ws.openWindow({"empty", 0, 10}), 0);
}

TEST(NullBackend, InputWaitsOnThePlatformClock) {
    ManualClock clock;
    setClockSource(&clock);
    NullInputSource& in = nullInput();
    in.reset();
    InputMessage m;
    int64_t start = monotonicMicros();
    EXPECT_FALSE(in.wait(m, 40'000));
    // Both readings go through monotonicMicros(), so the timeout must show up on the substituted
    // clock.
    EXPECT_GE(monotonicMicros() - start, 40'000);
    InputMessage key;
    key.kind = InputKind::KeyDown;
    key.key = 'a';
    in.push(key);
    // Wake goes through the same queue as the key, so the key pushed earlier comes out first.
    in.wake();
    ASSERT_TRUE(in.poll(m));
    EXPECT_EQ(m.kind, InputKind::KeyDown);
    // A timeout of 0 still delivers a message that is already waiting.
    ASSERT_TRUE(in.wait(m, 0));
    EXPECT_EQ(m.kind, InputKind::Wake);
    EXPECT_FALSE(in.poll(m));
    // Detaches the clock before this local object goes out of scope.
    setClockSource(nullptr);
}

TEST(NullBackend, AudioRecordsWhatIsPulled) {
    NullAudioDevice& dev = nullAudio();
    AudioFormat got;
    int calls = 0;
    // Captures nothing, so it converts to the plain AudioFill pointer; the call counter travels
    // through user instead.
    auto fill = [](void* user, int16_t* out, int frames) {
        int& n = *static_cast<int*>(user);
        // Two samples per frame, marked by call: the first call writes 0, 1, 2 and so on, the
        // second starts at 100.
        for (int i = 0; i < frames * 2; ++i) out[i] = static_cast<int16_t>(n * 100 + i);
        ++n;
    };
    EXPECT_TRUE(dev.pull(4).empty());  // closed: nothing to pull
    ASSERT_TRUE(dev.open({22050, 2, 256}, fill, &calls, got));
    EXPECT_EQ(got.rate, 22050);
    EXPECT_TRUE(dev.isPaused());
    dev.clearRecording();
    // The device is still paused here, yet an explicit pull delivers.
    EXPECT_EQ(dev.pull(2), (std::vector<int16_t>{0, 1, 2, 3}));
    // Starting at 100 shows that the previous pull ran the fill function exactly once.
    EXPECT_EQ(dev.pull(1), (std::vector<int16_t>{100, 101}));
    EXPECT_EQ(dev.recording(), (std::vector<int16_t>{0, 1, 2, 3, 100, 101}));
    dev.close();
    EXPECT_FALSE(dev.isOpen());
}

}  // namespace
}  // namespace platform
