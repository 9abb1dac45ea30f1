// Shaping SDL's X11 windows with the X shape extension: the bounding shape
// of an ordinary window is set from a 1-bit pixmap, so the window stays
// where it was placed and keeps its contents.
#include "platform/sdl/sdl_x11_shape.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace platform {

bool shapeX11Window(SDL_Window* window, const WindowShape* shape) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Display* x = info.info.x11.display;
    ::Window w = info.info.x11.window;
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(x, &eventBase, &errorBase)) return false;
    if (!shape) {
        XShapeCombineMask(x, w, ShapeBounding, 0, 0, None, ShapeSet);
        XFlush(x);
        return true;
    }
    if (shape->width <= 0 || shape->height <= 0 ||
        shape->alpha.size() != static_cast<size_t>(shape->width) * static_cast<size_t>(shape->height))
        return false;
    // Bitmap data as XCreateBitmapFromData reads it: rows of whole bytes,
    // least significant bit leftmost.
    const size_t rowBytes = (static_cast<size_t>(shape->width) + 7) / 8;
    std::vector<char> bits(rowBytes * static_cast<size_t>(shape->height), 0);
    for (int y = 0; y < shape->height; ++y)
        for (int col = 0; col < shape->width; ++col)
            if (shape->alpha[static_cast<size_t>(y) * shape->width + col] >= 128)
                bits[y * rowBytes + col / 8] = static_cast<char>(bits[y * rowBytes + col / 8] | (1 << (col % 8)));
    Pixmap mask = XCreateBitmapFromData(x, w, bits.data(), static_cast<unsigned>(shape->width),
                                        static_cast<unsigned>(shape->height));
    if (!mask) return false;
    XShapeCombineMask(x, w, ShapeBounding, 0, 0, mask, ShapeSet);
    XFreePixmap(x, mask);
    XFlush(x);
    return true;
}

}  // namespace platform
