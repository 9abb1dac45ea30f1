// The window system of a backend: whether a desktop exists, message boxes,
// the clipboard, and the windows that displays open and present frames to:
// screens and their modes, frames, pointers, vertical blanks and grabs.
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
    int width = 640;   // inner size
    int height = 480;
    int x = -1;  // of the frame's top-left corner; -1: let the window system place it
    int y = -1;
    bool fullscreen = false;
    bool borderless = false;
    bool sizeable = false;
    bool fixed = false;      // cannot be moved by the user
    bool noClose = false;
    bool noMinimize = false;
    bool active = true;      // takes the input focus when it opens
};

// A frame in 0x00RRGGBB pixels, `pitch` pixels from one row to the next.
struct FrameView {
    const uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ptrdiff_t pitch = 0;
    // Optional 1-bit shape over the frame: only pixels whose bit is set are
    // copied, the window keeps the others. Rows `shapeBytesPerRow` apart,
    // most significant bit leftmost; column 0 is bit `shapeBit` (0..7,
    // counted from the left) of each row's first byte.
    const uint8_t* shape = nullptr;
    ptrdiff_t shapeBytesPerRow = 0;
    int shapeBit = 0;
};

// Whether the frame's shape lets pixel (col, row) of the frame through.
inline bool shapeCovers(const FrameView& f, int col, int row) {
    if (!f.shape) return true;
    int bit = f.shapeBit + col;
    return (f.shape[row * f.shapeBytesPerRow + (bit >> 3)] >> (7 - (bit & 7))) & 1;
}

// The outline of a shaped or translucent window over its inner area: one
// byte per pixel, 0 = not part of the window, 255 = opaque, values between
// translucent (from an alpha channel; a mask gives 0 and 255 only).
struct WindowShape {
    std::vector<uint8_t> alpha;  // width * height
    int width = 0;
    int height = 0;
    bool translucent = false;
};

// Pixels grabbed from a screen or window, 0x00RRGGBB, width * height.
struct GrabbedPixels {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
};

struct ScreenMode {
    int width = 0;
    int height = 0;
    int depth = 24;
    int refreshHz = 0;  // 0: the mode gives no timing
};

// What the window frame adds around the inner area.
struct FrameBorders {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A mouse pointer image: 0xAARRGGBB pixels, the hot spot inside.
struct PointerImage {
    std::vector<uint32_t> pixels;
    int width = 0;
    int height = 0;
    int hotX = 0;
    int hotY = 0;
};

enum class SystemPointer { Arrow, Busy };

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
    // Copies the frame into the window's inner area at (x, y) and shows it.
    virtual bool presentPart(WindowId window, const FrameView& frame, int x, int y) = 0;

    // The desktop or full screen the windows open on; false when none.
    virtual bool screenSize(int& width, int& height) = 0;
    virtual FrameBorders frameBorders(const WindowSpec& spec) = 0;
    virtual std::vector<ScreenMode> screenModes() = 0;
    // Frames per second of the screen; 0 when the mode gives no timing.
    virtual int refreshRate() = 0;
    // Returns at the next vertical blank (through the platform clock).
    virtual void waitVerticalBlank() = 0;

    virtual void moveWindow(WindowId window, int x, int y) = 0;
    virtual bool resizeWindow(WindowId window, int width, int height) = 0;
    virtual void setTitle(WindowId window, const std::string& title) = 0;
    virtual void activateWindow(WindowId window, bool toFront) = 0;
    virtual void minimizeWindow(WindowId window, bool minimized) = 0;
    // Full screen at width x height, or back to a window of that size.
    virtual bool setFullscreen(WindowId window, bool fullscreen, int width, int height) = 0;
    // Gives the window a shape (null: a plain rectangle again). False when
    // the window system cannot shape this window: it stays a rectangle and
    // shows every pixel.
    virtual bool setWindowShape(WindowId window, const WindowShape* shape) = 0;

    // Null image: the system pointer of that kind.
    virtual void setPointer(WindowId window, const PointerImage* image, SystemPointer kind) = 0;
    virtual void showPointer(WindowId window, bool visible) = 0;
    // Inner-area coordinates.
    virtual void movePointer(WindowId window, int x, int y) = 0;

    // The whole screen, or a window with its frame; false when not possible.
    virtual bool grabScreen(GrabbedPixels& out) = 0;
    virtual bool grabWindow(WindowId window, GrabbedPixels& out) = 0;
};

}  // namespace platform
