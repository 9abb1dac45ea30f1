// The SDL2 backend's parts, shared by its files.
#pragma once

#include "platform/backend.h"

namespace platform {

// Has no fields of its own; calls name a window by WindowId, the type into which the input source
// converts SDL's window numbers for its messages.
class SdlWindowSystem : public WindowSystem {
public:
    bool hasDesktop() override;
    int showMessageBox(const MessageBoxSpec& box) override;
    bool setClipboardText(const std::string& text) override;
    std::string clipboardText() override;
    WindowId openWindow(const WindowSpec& spec) override;
    void closeWindow(WindowId window) override;
    bool present(WindowId window, const FrameView& frame) override;
    bool presentPart(WindowId window, const FrameView& frame, int x, int y) override;
    bool screenSize(int& width, int& height) override;
    FrameBorders frameBorders(const WindowSpec& spec) override;
    std::vector<ScreenMode> screenModes() override;
    int refreshRate() override;
    void waitVerticalBlank() override;
    void moveWindow(WindowId window, int x, int y) override;
    bool resizeWindow(WindowId window, int width, int height) override;
    void setTitle(WindowId window, const std::string& title) override;
    void activateWindow(WindowId window, bool toFront) override;
    void minimizeWindow(WindowId window, bool minimized) override;
    bool setFullscreen(WindowId window, bool fullscreen, int width, int height) override;
    bool setWindowShape(WindowId window, const WindowShape* shape) override;
    void setPointer(WindowId window, const PointerImage* image, SystemPointer kind) override;
    void showPointer(WindowId window, bool visible) override;
    void movePointer(WindowId window, int x, int y) override;
    bool grabScreen(GrabbedPixels& out) override;
    bool grabWindow(WindowId window, GrabbedPixels& out) override;
};

// Has no fields either: the event queue belongs to SDL and the port list is static, so all
// instances share both. Taking a message from one removes it for the others.
class SdlInputSource : public InputSource {
public:
    bool poll(InputMessage& out) override;
    bool wait(InputMessage& out, int64_t timeoutMicros) override;
    // May be called from another thread while wait() sleeps.
    void wake() override;
    uint32_t modifiers() override;
    int countGamePorts() override;
    // Ports count from 0; an index without a device gives 0, the same as a centred stick.
    uint32_t gamePortDirection(int port) override;
    uint64_t gamePortButtons(int port) override;
};

// A device must be opened before the other calls have an effect; without one they do nothing to
// SDL.
class SdlAudioDevice : public AudioDevice {
public:
    // On success got holds the real rate and buffer size, which may differ from wanted; on failure
    // it is left unchanged.
    bool open(const AudioFormat& wanted, AudioFill fill, void* user, AudioFormat& got) override;
    void close() override;
    void pause(bool paused) override;
    // Keeps the callback from running until unlock(), so data that fill reads can be changed in
    // between.
    void lock() override;
    void unlock() override;

    // Public because the SDL callback is a free function that reaches these fields through its
    // userdata pointer.
    AudioFill fill = nullptr;
    void* user = nullptr;
    // The callback divides by this, so it must match the open device.
    int channels = 2;

private:
    // SDL's device number; 0 means none is open.
    uint32_t device_ = 0;
};

}  // namespace platform
