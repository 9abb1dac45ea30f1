// The window system of a backend: whether a desktop exists, message boxes,
// the clipboard, and the windows that displays open and present frames to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// 0 is "no window".
using WindowId = int32_t;

struct WindowSpec {
    std::string title;
    int width = 640;
    int height = 480;
    int x = -1;  // -1: let the window system place it
    int y = -1;
    bool fullscreen = false;
    bool borderless = false;
    bool sizeable = false;
};

// A frame in 0x00RRGGBB pixels, `pitch` pixels from one row to the next.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t pitch = 0;
};

struct MessageBoxSpec {
    std::string title;
    std::string body;
    std::vector<std::string> buttons;  // the first is the return key's, the last the escape key's
    int icon = 0;                      // 0 none, 1 information, 2 error, 3 warning
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // A desktop session that can show windows to a person.
    virtual bool hasDesktop() = 0;
    // The index of the pressed button; -1 when no box could be shown.
    virtual int showMessageBox(const MessageBoxSpec& box) = 0;
    virtual bool setClipboardText(const std::string& text) = 0;
    virtual std::string clipboardText() = 0;

    // 0 when the window cannot be opened.
    virtual WindowId openWindow(const WindowSpec& spec) = 0;
    virtual void closeWindow(WindowId window) = 0;
    // Shows the frame in the window (the frame's size is the window's inner size).
    virtual bool present(WindowId window, const FrameView& frame) = 0;
};

}  // namespace platform
