// Pointer objects and the pointer of a display's window.
#include "display/pointer.h"

#include "base/error_codes.h"
#include "display/display.h"
#include "graphics/brush.h"
#include "graphics/pixel_format.h"
#include "platform/backend.h"

namespace disp {

// Keeps pointer objects in one list and applies a display's chosen pointer to its window. A use
// count on each object follows the displays that hold it, and freePointer refuses while the count
// is above zero. Changes to the choice or to visibility are stored in the display first and then
// go through applyPointer, which alone talks to the window system.
fw::ObjectList& pointerList() {
    static fw::ObjectList list;
    return list;
}

// The cast relies on the header being the first member of Pointer; a failed lookup stays null.
Pointer* findPointer(fw::ObjectRef ref) { return reinterpret_cast<Pointer*>(fw::findInList(pointerList(), ref)); }

Pointer* createPointer(fw::ObjectIdArg id, int32_t kind, platform::PointerImage image) {
    auto* p = new Pointer;
    p->kind = kind;
    p->image = std::move(image);
    fw::linkNewObject(pointerList(), &p->header, OT_POINTER, id);
    return p;
}

int32_t freePointer(Pointer& p) {
    if (p.users > 0) return ERR_FREECURPOINTER;
    fw::unlinkObject(pointerList(), &p.header);
    delete &p;
    return ERR_NONE;
}

void freeAllPointers() {
    // The head is read anew each round, because the deleted object can no longer lead to the next
    // one.
    while (fw::ObjectHeader* h = pointerList().head) {
        fw::unlinkObject(pointerList(), h);
        delete reinterpret_cast<Pointer*>(h);
    }
}

void releasePointerUse(Pointer* p) {
    if (p && p->users > 0) --p->users;
}

// Setting the pointer already in place leaves its count unchanged: 1 becomes 2, then 1 again. Null
// takes the display back to the system arrow.
void setDisplayPointer(Display& d, Pointer* p) {
    if (p) ++p->users;
    releasePointerUse(d.pointer);
    d.pointer = p;
    applyPointer(d);
}

void applyPointer(Display& d) {
    // With no open window the choice just stays stored in the display.
    if (d.state == DISPSTATE_CLOSED || !d.window) return;
    platform::WindowSystem& w = platform::activeBackend().window();
    const Pointer* p = d.pointer;
    if (p && p->kind == STDPTR_CUSTOM) w.setPointer(d.window, &p->image, platform::SystemPointer::Arrow);
    else w.setPointer(d.window, nullptr, p && p->kind == STDPTR_BUSY ? platform::SystemPointer::Busy : platform::SystemPointer::Arrow);
    w.showPointer(d.window, !(d.pointerHidden || (d.settings.flags & DISP_HIDEPOINTER)));
}

int32_t pointerImageFromBrush(const gfx::Brush& brush, int32_t hotX, int32_t hotY, platform::PointerImage& out) {
    const gfx::Bitmap* b = brush.bitmap.get();
    if (!b) return ERR_WRONGUSAGE;
    // The hot spot must lie inside the image: at width 16, 15 passes and 16 is refused. A bitmap
    // with no pixels fails here too.
    if (hotX < 0 || hotY < 0 || hotX >= b->width || hotY >= b->height) return ERR_WRONGUSAGE;
    platform::PointerImage image;
    image.width = b->width;
    image.height = b->height;
    image.hotX = hotX;
    image.hotY = hotY;
    image.pixels.resize(static_cast<size_t>(b->width) * static_cast<size_t>(b->height));
    for (int32_t y = 0; y < b->height; ++y) {
        const uint8_t* row = b->row(y);
        for (int32_t x = 0; x < b->width; ++x) {
            uint32_t rgb = gfx::PixelToColor(b->format, gfx::loadPixel(row + static_cast<size_t>(x) * b->bytesPerPixel, b->bytesPerPixel)) & 0xFFFFFF;
            // A mask takes precedence over an alpha channel; with neither, the pixel is opaque.
            uint32_t alpha = 255;
            if (brush.mask) alpha = brush.mask->bit(x, y) ? 255 : 0;
            else if (brush.alpha) alpha = brush.alpha->row(y)[x];
            // Alpha goes in the top byte: 255 with 0x102030 gives 0xFF102030.
            image.pixels[static_cast<size_t>(y) * b->width + x] = alpha << 24 | rgb;
        }
    }
    out = std::move(image);
    return ERR_NONE;
}

void setPointerHidden(Display& d, bool hidden) {
    d.pointerHidden = hidden;
    // Showing must also clear the settings flag, since applyPointer hides the pointer if either
    // one is set.
    if (!hidden) d.settings.flags &= ~DISP_HIDEPOINTER;
    applyPointer(d);
}

}  // namespace disp
