// The null backend: no window system, no sound card, no input device. It
// keeps what was presented, records what the mixer produced and delivers the
// input that tests feed it, so that rendering, sound and input run
// deterministically anywhere.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace platform {

const Backend& nullBackend();

// What a null window shows (its inner area, kept at the window's size), how
// often something was presented, and the state a window manager would keep.
struct NullWindowState {
    WindowSpec spec;
    std::vector<uint32_t> pixels;  // width * height, 0x00RRGGBB
    int width = 0;
    int height = 0;
    int64_t presentCount = 0;
    bool open = false;
    bool minimized = false;
    bool active = false;
    bool fullscreen = false;
    bool pointerVisible = true;
    bool customPointer = false;
    PointerImage pointerImage;  // the custom pointer's image
    SystemPointer systemPointer = SystemPointer::Arrow;
    int pointerX = 0, pointerY = 0;
    // The shape setWindowShape gave the window; empty alpha: a rectangle.
    WindowShape shape;
};

class NullWindowSystem : public WindowSystem {
public:
    bool hasDesktop() override { return false; }
    // Gives the default answer: none, so that callers fall back to text.
    int showMessageBox(const MessageBoxSpec&) override { return -1; }
    bool setClipboardText(const std::string& text) override;
    std::string clipboardText() override;
    WindowId openWindow(const WindowSpec& spec) override;
    void closeWindow(WindowId window) override;
    bool present(WindowId window, const FrameView& frame) override;
    bool presentPart(WindowId window, const FrameView& frame, int x, int y) override;
    bool screenSize(int& width, int& height) override;
    FrameBorders frameBorders(const WindowSpec&) override { return {}; }
    std::vector<ScreenMode> screenModes() override { return modes_; }
    int refreshRate() override { return refreshHz_; }
    // Sleeps through the platform clock to the next multiple of the refresh
    // period, so a test's manual clock moves instead.
    void waitVerticalBlank() override;
    void moveWindow(WindowId window, int x, int y) override;
    bool resizeWindow(WindowId window, int width, int height) override;
    void setTitle(WindowId window, const std::string& title) override;
    void activateWindow(WindowId window, bool toFront) override;
    void minimizeWindow(WindowId window, bool minimized) override;
    bool setFullscreen(WindowId window, bool fullscreen, int width, int height) override;
    // Keeps the shape for tests to read; a shape of another size than the
    // window is refused.
    bool setWindowShape(WindowId window, const WindowShape* shape) override;
    void setPointer(WindowId window, const PointerImage* image, SystemPointer kind) override;
    void showPointer(WindowId window, bool visible) override;
    void movePointer(WindowId window, int x, int y) override;
    bool grabScreen(GrabbedPixels& out) override;
    bool grabWindow(WindowId window, GrabbedPixels& out) override;

    // nullptr for an id that was never opened.
    const NullWindowState* window(WindowId id) const;
    // The screen the headless windows live on (default 1920 x 1080 at 60 Hz;
    // refreshHz 0 is a mode without timing).
    void setScreen(int width, int height, int refreshHz);
    void setScreenModes(std::vector<ScreenMode> modes) { modes_ = std::move(modes); }
    int64_t verticalBlankWaits() const { return vblankWaits_; }
    void reset();

private:
    NullWindowState* openWindowState(WindowId id);

    std::vector<NullWindowState> windows_;  // id - 1 indexes it
    std::string clipboard_;
    int screenWidth_ = 1920, screenHeight_ = 1080, refreshHz_ = 60;
    std::vector<ScreenMode> modes_ = defaultModes();
    int64_t vblankWaits_ = 0;
    static std::vector<ScreenMode> defaultModes();
};

// Input from tests (push) and from an input script (platform/null/
// input_script.h). The environment variable LV_INPUT_SCRIPT names a script
// file or pipe that the source opens when it is first used.
class NullInputSource : public InputSource {
public:
    bool poll(InputMessage& out) override;
    bool wait(InputMessage& out, int64_t timeoutMicros) override;
    void wake() override;
    uint32_t modifiers() override;
    // Queues a message as if the window system had delivered it.
    void push(const InputMessage& message);
    // Reads timed messages from a file or pipe from now on. False (with the
    // reason) when it cannot be opened.
    bool openScript(const std::string& path, std::string& error);
    void reset();

    int countGamePorts() override;
    uint32_t gamePortDirection(int port) override;
    uint64_t gamePortButtons(int port) override;
    // Sets the state of game port `port`, adding ports up to it.
    void setGamePort(int port, uint32_t direction, uint64_t buttons);
};

class NullAudioDevice : public AudioDevice {
public:
    bool open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) override;
    void close() override;
    void pause(bool paused) override;
    void lock() override {}
    void unlock() override {}

    // Offline pull: runs the fill function for `frames` frames now, appends
    // them to the recording and returns them. Empty while closed.
    const std::vector<int16_t>& pull(int frames);
    const std::vector<int16_t>& recording() const { return recording_; }
    void clearRecording() { recording_.clear(); }
    bool isOpen() const { return fill_ != nullptr; }
    bool isPaused() const { return paused_; }
    const AudioFormat& format() const { return format_; }

private:
    AudioFill fill_ = nullptr;
    void* user_ = nullptr;
    AudioFormat format_;
    bool paused_ = true;
    std::vector<int16_t> block_;
    std::vector<int16_t> recording_;
};

NullWindowSystem& nullWindows();
NullInputSource& nullInput();
NullAudioDevice& nullAudio();

}  // namespace platform
