// Reading the X screen for screen grabs: SDL reads no pixels outside its
// own windows, so on the x11 driver the root window is read through Xlib.
#include "platform/sdl/sdl_x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

namespace platform {
namespace {

// The position and width of a channel in the visual's pixel.
struct Channel {
    int shift = 0, bits = 0;
    explicit Channel(unsigned long mask) {
        if (!mask) return;
        shift = std::countr_zero(mask);
        bits = std::popcount(mask);
    }
    uint32_t read(unsigned long pixel) const {
        if (bits == 0) return 0;
        uint32_t v = static_cast<uint32_t>(pixel >> shift) & ((1u << bits) - 1);
        return bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
    }
};

}  // namespace

bool grabX11Screen(GrabbedPixels& out) {
    ::Display* x = XOpenDisplay(nullptr);
    if (!x) return false;
    ::Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    XImage* image = nullptr;
    if (XGetWindowAttributes(x, root, &attributes) && attributes.width > 0 && attributes.height > 0)
        image = XGetImage(x, root, 0, 0, static_cast<unsigned>(attributes.width), static_cast<unsigned>(attributes.height),
                          AllPlanes, ZPixmap);
    bool ok = image != nullptr && image->red_mask && image->green_mask && image->blue_mask;
    if (ok) {
        Channel r(image->red_mask), g(image->green_mask), b(image->blue_mask);
        out.width = image->width;
        out.height = image->height;
        out.pixels.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height));
        for (int y = 0; y < image->height; ++y)
            for (int col = 0; col < image->width; ++col) {
                unsigned long p = XGetPixel(image, col, y);
                out.pixels[static_cast<size_t>(y) * image->width + col] = r.read(p) << 16 | g.read(p) << 8 | b.read(p);
            }
    }
    if (image) XDestroyImage(image);
    XCloseDisplay(x);
    return ok;
}

}  // namespace platform
