// Display records: creation, opening, closing, selection, the list, and the
// changes of position, size, mode and attributes.
#include "display/display.h"

#include <algorithm>
#include <cstring>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "framework/registry.h"
#include "display/display_hooks.h"
#include "display/display_window.h"
#include "display/layer.h"
#include "display/shown_bgpic.h"
#include "display/pointer.h"
#include "graphics/blit.h"
#include "graphics/brush.h"
#include "graphics/position.h"
#include "graphics/scale.h"
#include "platform/backend.h"

namespace disp {
namespace {

// Creates display records, shows them in platform windows and frees them again. createDisplay
// takes a picture through acquirePicture, has rebuildBuffers derive the scale and the buffers from
// it, and links the finished record into the shared list; openDisplay then gives it a window.
// setDisplayAttributes and followWindowSize go back through rebuildBuffers, which re-links the
// output device because that holds raw pointers to the buffers. A closed display has window 0 but
// keeps its picture and buffers, so it can still be selected and drawn on. gCurrent is the
// selected display, or null, and checkFreeable refuses to free it.
Display* gCurrent = nullptr;

platform::WindowSystem& windows() { return platform::activeBackend().window(); }

// The picture a display makes itself from its fill description.
int32_t makeOwnPicture(const DisplaySettings& s, std::unique_ptr<gfx::Bitmap>& out) {
    // The picture is built in a local and handed to out only at the end, so an error return leaves
    // out as it was.
    auto picture = gfx::AllocBitmap(s.width, s.height);
    if (!picture) return ERR_MEM;
    switch (s.fill.style) {
    case FILLGRADIENT:
        if (int32_t err = gfx::drawGradient(*picture, 0, 0, s.width, s.height, s.fill.gradient)) return err;
        break;
    case FILLTEXTURE: {
        const gfx::Brush* texture = gfx::findBrush(s.fill.textureBrush);
        if (!texture || !texture->bitmap) {
            // A brush referred to by number puts that number into the error report; one referred
            // to by handle has no number to show and gets a different error code.
            if (!s.fill.textureBrush.handle) fw::setErrorNumber(s.fill.textureBrush.id);
            return s.fill.textureBrush.handle ? ERR_FINDARRAY : ERR_FINDBRUSH;
        }
        gfx::tileTexture(*picture, *texture->bitmap, s.fill.textureX, s.fill.textureY);
        break;
    }
    default:
        // Solid colour is also the fallback for FILLNONE. The mask keeps the low 24 bits, so
        // 0xFF102030 fills with 0x102030.
        gfx::RECTFILL(picture.get(), 0, 0, s.width, s.height, s.fill.color & 0xFFFFFF);
        break;
    }
    out = std::move(picture);
    return ERR_NONE;
}

// Enforces that a BGPic is shown by one display at a time. A null record matches nothing, and
// `except` lets a display ask about a BGPic without finding itself.
bool bgpicShownElsewhere(const void* record, const Display* except) {
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next) {
        auto* d = reinterpret_cast<Display*>(h);
        if (d != except && record && d->bgpicRecord == record) return true;
    }
    return false;
}

// Takes the picture the settings ask for: a BGPic's or one made from the fill.
int32_t acquirePicture(Display& d, const DisplaySettings& s) {
    if (s.hasBgpic) {
        void* record = nullptr;
        const gfx::Bitmap* shown = displayHooks().bgpicPicture ? displayHooks().bgpicPicture(s.bgpic, record) : nullptr;
        if (!shown) return ERR_FINDBGPIC;
        if (bgpicShownElsewhere(record, &d)) return ERR_MULTIBGPIC;
        // The display draws from its own copy of the pixels, so its picture pointer does not
        // depend on the lifetime of the BGPic's bitmap.
        auto copy = gfx::AllocBitmap(shown->width, shown->height, shown->format);
        if (!copy) return ERR_MEM;
        gfx::BLTBITMAP(shown, 0, 0, copy.get(), 0, 0, shown->width, shown->height);
        // The shape is taken before the new picture is moved in, so an error here leaves d.picture
        // and d.bgpicRecord unchanged.
        if (int32_t err = takePictureShape(d, static_cast<const gfx::BGPic*>(record))) return err;
        d.picture = std::move(copy);
        d.bgpicRecord = record;
        // False although the copy belongs to this display: the flag says whether the picture was
        // made from the fill, and setDisplayAttributes refills only such pictures.
        d.ownsPicture = false;
        return ERR_NONE;
    }
    if (int32_t err = makeOwnPicture(s, d.picture)) return err;
    takePictureShape(d, nullptr);
    d.bgpicRecord = nullptr;
    d.ownsPicture = true;
    return ERR_NONE;
}

// Negative scale sizes are percentages of the display size.
int32_t resolveScaleSide(int32_t v, int32_t side) {
    if (v >= 0) return v;
    // The product is formed in 64 bits before the division. A value of -50 on a side of 640 gives
    // 640 * 50 / 100 = 320.
    return static_cast<int32_t>(int64_t{side} * -int64_t{v} / 100);
}

// Derives all scaling state from the settings flags and the picture size, so the picture must be
// in place first. It starts by resetting everything, which leaves scale.width at 0 when no scale
// mode is set; windowWidth and windowHeight read that 0 as "not scaled".
void computeScale(Display& d) {
    d.autoscale = d.settings.flags & DISP_AUTOSCALE;
    d.layerScale = d.settings.flags & DISP_LAYERSCALE;
    d.smooth = d.settings.flags & DISP_SMOOTHSCALE;
    d.scale = {};
    d.layerScaleX = d.layerScaleY = 1.0;
    if (!d.autoscale && !d.layerScale) return;
    int32_t pw = d.bgpicWidth(), ph = d.bgpicHeight();
    int32_t aw = resolveScaleSide(d.settings.scaleWidth, pw), ah = resolveScaleSide(d.settings.scaleHeight, ph);
    // A side of 0 means no size was given, so that side keeps the picture's own size.
    if (aw <= 0) aw = pw;
    if (ah <= 0) ah = ph;
    if (d.settings.flags & DISP_FITSCALE) {
        int sw = 0, sh = 0;
        if (windows().screenSize(sw, sh)) {
            // Fitting means the largest inner size whose frame still fits on the screen, so the
            // borders of a default window are taken off. The position is reset to 0, 0 because
            // such a window fills the screen. If the screen size is not available, the sizes
            // computed above stand.
            platform::FrameBorders b = windows().frameBorders({});
            aw = std::max(1, sw - b.left - b.right);
            ah = std::max(1, sh - b.top - b.bottom);
            d.settings.x = d.settings.y = 0;
        }
    }
    aw = std::clamp(aw, 1, gfx::kMaxPlaneSide);
    ah = std::clamp(ah, 1, gfx::kMaxPlaneSide);
    // A picture with a mask or alpha shape is scaled without keeping proportions, even when the
    // flag asks for it.
    d.scale = computeScaleSize(aw, ah, pw, ph, (d.settings.flags & DISP_KEEPPROPORTIONS) && !pictureHasShape(d));
    if (d.layerScale) {
        // With a 640 pixel wide picture and a scale width of 1280 the factor is 2.0. It comes from
        // the final scale size, not the requested one, so it matches the buffers that
        // rebuildBuffers allocates.
        d.layerScaleX = static_cast<double>(d.scale.width) / pw;
        d.layerScaleY = static_cast<double>(d.scale.height) / ph;
    }
}

// Moves the corner inside the display first, then cuts the size to the space left, and never goes
// below 1 x 1. On a width of 640, a region at x 700 with width 10 becomes x 639 with width 1.
void clipRegion(RegionRect& r, int32_t width, int32_t height) {
    r.x = std::clamp(r.x, 0, std::max(width - 1, 0));
    r.y = std::clamp(r.y, 0, std::max(height - 1, 0));
    r.width = std::max(1, std::min(r.width, width - r.x));
    r.height = std::max(1, std::min(r.height, height - r.y));
}

// Translates the settings into what the platform needs to open a window. The position is left out,
// because openDisplay can resolve it only once the frame borders for this spec are known.
platform::WindowSpec windowSpec(const Display& d) {
    platform::WindowSpec spec;
    spec.title = d.settings.title;
    spec.width = d.windowWidth();
    spec.height = d.windowHeight();
    uint32_t f = d.settings.flags;
    spec.borderless = f & DISP_BORDERLESS;
    spec.sizeable = f & DISP_SIZEABLE;
    spec.fixed = f & DISP_FIXED;
    spec.noClose = f & DISP_NOCLOSE;
    spec.noMinimize = f & DISP_NOHIDE;
    spec.active = f & DISP_ACTIVE;
    spec.fullscreen = d.fullscreen;
    return spec;
}

// Takes the list lock, since displayOfWindow walks the same links under it. A caller must not hold
// the lock already, as the mutex is not recursive.
void linkIntoList(Display& d) {
    std::lock_guard<std::mutex> hold(displayListLock());
    fw::ObjectList& list = displayList();
    if (d.settings.private1 && list.head) {
        // At the front of the list: link at the end, then move it.
        d.header.next = list.head;
        // The tail stays valid because this branch runs only for a list that has entries; an empty
        // list takes the other branch, which sets both head and tail.
        list.head = &d.header;
    } else {
        d.header.next = nullptr;
        if (list.tail) list.tail->next = &d.header;
        else list.head = &d.header;
        list.tail = &d.header;
    }
}

void unlinkFromList(Display& d) {
    std::lock_guard<std::mutex> hold(displayListLock());
    fw::unlinkObject(displayList(), &d.header);
}

// The conditions under which a display may not go: it is the current one, an async draw object
// still uses it, or satellites are attached. The first that holds decides the error code.
int32_t checkFreeable(const Display& d) {
    if (&d == gCurrent) return ERR_FREEADISPLAY;
    if (d.asyncDrawObjects > 0) return ERR_ADFFREEDISP;
    if (d.satellites > 0) return ERR_SATFREEDISP;
    return ERR_NONE;
}

// Tears a record down without asking checkFreeable; freeDisplay and createDisplay ask first,
// freeAllDisplays does not. The output device and gCurrent are reset before the delete so that
// neither keeps a pointer into freed memory, and unlinking under the lock keeps displayOfWindow
// from finding a dying record.
void destroy(Display* d) {
    if (d->window) windows().closeWindow(d->window);
    if (gfx::currentOutput() == &d->output) gfx::setCurrentOutput(nullptr);
    if (gCurrent == d) gCurrent = nullptr;
    unlinkFromList(*d);
    letGoOfBGPic(*d);
    freeOwnBGPic(*d);
    releasePointerUse(d->pointer);
    // Layers of a display that holds them itself go with it.
    dropStack(d);
    // Runs while the record is still readable but no longer in the list, so a hook can use the
    // address to drop its own data but cannot look the display up.
    if (displayHooks().displayGone) displayHooks().displayGone(*d);
    delete d;
}

}  // namespace

// The limit counts bytes, not characters. If the first byte to be dropped is a UTF-8 continuation
// byte, the cut moves back to the start of that character: "abé" is 4 bytes, and a limit of 3
// gives "ab".
std::string cutText(std::string text, size_t limit) {
    if (text.size() <= limit) return text;
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// Inner width of the window, without the frame. The letterbox margins of the scale count when
// scaling, the full-screen margins otherwise, never both.
int32_t Display::windowWidth() const {
    if (scale.width > 0) return scale.width + scale.marginLeft + scale.marginRight;
    return bgpicWidth() + screenMargins.left + screenMargins.right;
}

int32_t Display::windowHeight() const {
    if (scale.height > 0) return scale.height + scale.marginTop + scale.marginBottom;
    return bgpicHeight() + screenMargins.top + screenMargins.bottom;
}

// A local static is constructed at the first call, so the list does not depend on the
// initialisation order of other files.
fw::ObjectList& displayList() {
    static fw::ObjectList list;
    return list;
}

std::mutex& displayListLock() {
    static std::mutex lock;
    return lock;
}

// The cast relies on the header being the first member of Display; a null result stays null.
Display* findDisplay(fw::ObjectRef ref) { return reinterpret_cast<Display*>(fw::findInList(displayList(), ref)); }
Display* findDisplayById(int32_t id) { return reinterpret_cast<Display*>(fw::findById(displayList(), id)); }

// Maps a platform window back to its display under the list lock. The pointer is returned after
// the lock is released, so the lock protects the walk, not the record.
Display* displayOfWindow(platform::WindowId window) {
    // Every closed display has window 0, so without this test 0 would match the first closed one.
    if (window == 0) return nullptr;
    std::lock_guard<std::mutex> hold(displayListLock());
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next)
        if (reinterpret_cast<Display*>(h)->window == window) return reinterpret_cast<Display*>(h);
    return nullptr;
}

Display* currentDisplay() { return gCurrent; }

// The hooks start as null pointers, and the callers here test each one before using it, so
// displays work before the higher subsystems have registered.
DisplayHooks& displayHooks() {
    static DisplayHooks hooks;
    return hooks;
}

// The default drag region is the top 15 rows and the default size region the 10 x 10 bottom right
// corner, at 630, 470 on a 640 x 480 display. Defaults are clipped too, since on a display
// narrower than 10 pixels the corner would start at a negative x.
void prepareRegions(DisplaySettings& s, int32_t width, int32_t height) {
    if (s.dragRegions.empty()) s.dragRegions.push_back({0, 0, 0, width, 15});
    if (s.sizeRegions.empty()) s.sizeRegions.push_back({0, width - 10, height - 10, 10, 10});
    for (RegionRect& r : s.dragRegions) clipRegion(r, width, height);
    for (RegionRect& r : s.sizeRegions) clipRegion(r, width, height);
}

void linkOutput(Display& d) {
    gfx::OutputDevice& o = d.output;
    o.kind = gfx::OUTPUT_DISPLAY;
    o.owner = &d;
    if (d.doubleBuffer) {
        // Drawing goes to the drawing buffer; every blit's rectangle reaches
        // the refresh hook, which notes it in the dirty list.
        o.bitmap = o.backgroundBuffer = o.frontBuffer = d.drawBuffer.get();
        // Layers and autoscaling are switched off for the drawing itself while double buffering.
        o.layersOn = false;
        o.autoscale = false;
    } else {
        o.bitmap = d.front.get();
        o.backgroundBuffer = d.background.get();
        o.frontBuffer = d.front.get();
        // With layer scaling the buffers have the scale size, so plain drawing is sent to the
        // canvas, which has the size the script's coordinates refer to.
        if (d.canvas) o.bitmap = o.backgroundBuffer = o.frontBuffer = d.canvas.get();
        o.layersOn = d.layersEnabled;
        o.autoscale = d.autoscale;
    }
    // Compared before the new size is stored. A rebuild at the same size therefore leaves the
    // active clip region alone, while a new size drops it.
    bool sizeChanged = o.width != d.bgpicWidth() || o.height != d.bgpicHeight();
    o.width = d.bgpicWidth();
    o.height = d.bgpicHeight();
    if (sizeChanged || !o.clip) gfx::activateClipRegion(o, nullptr);
}

// Needs d.picture to be set. Plain autoscaling leaves the buffers at the picture's size and only
// the window grows; layer scaling makes buffers of the scale size plus a canvas of the picture's
// size.
int32_t rebuildBuffers(Display& d) {
    d.settings.width = d.picture->width;
    d.settings.height = d.picture->height;
    computeScale(d);
    // Layer scaling renders the BGPic (and every layer) at the scale size:
    // the buffers have that size, the script keeps the BGPic's coordinates.
    int32_t bw = d.picture->width, bh = d.picture->height;
    if (d.layerScale && d.scale.width > 0 && d.scale.height > 0) {
        bw = d.scale.width;
        bh = d.scale.height;
    }
    // All new bitmaps are allocated and filled in locals before any member is replaced, so running
    // out of memory leaves the old buffers in place and the output device pointing at live
    // bitmaps.
    auto background = gfx::AllocBitmap(bw, bh, d.picture->format);
    auto front = gfx::AllocBitmap(bw, bh, d.picture->format);
    if (!background || !front) return ERR_MEM;
    if (bw == d.picture->width && bh == d.picture->height)
        gfx::BLTBITMAP(d.picture.get(), 0, 0, background.get(), 0, 0, bw, bh);
    else
        scaleInto(*d.picture, *background, d.smooth);
    gfx::BLTBITMAP(background.get(), 0, 0, front.get(), 0, 0, bw, bh);
    std::unique_ptr<gfx::Bitmap> canvas;
    if (bw != d.picture->width || bh != d.picture->height) {
        canvas = gfx::AllocBitmap(d.picture->width, d.picture->height, d.picture->format);
        if (!canvas) return ERR_MEM;
        gfx::BLTBITMAP(d.picture.get(), 0, 0, canvas.get(), 0, 0, d.picture->width, d.picture->height);
    }
    d.background = std::move(background);
    d.front = std::move(front);
    d.canvas = std::move(canvas);
    d.scaledCache.reset();
    // Must follow the moves above at once: they freed the old buffers, which the output device
    // still points at.
    linkOutput(d);
    if (d.layersEnabled && displayHooks().recomposeLayers) displayHooks().recomposeLayers(d);
    if (d.state != DISPSTATE_CLOSED && d.window) {
        // Set only around the display's own resize call, so that it can be told from a resize by
        // the user.
        d.ownResize = true;
        windows().resizeWindow(d.window, d.windowWidth(), d.windowHeight());
        d.ownResize = false;
        applyWindowShape(d);
        redrawDisplay(d);
    }
    return ERR_NONE;
}

// Turns a new inner window size into the scale size and rebuilds. Displays without a scale mode
// ignore it.
int32_t followWindowSize(Display& d, int32_t width, int32_t height) {
    if (!(d.settings.flags & kScaleModeFlags) || width <= 0 || height <= 0) return ERR_NONE;
    // A report of the size the window already has stops here; otherwise the resize made by
    // rebuildBuffers could set off another rebuild.
    if (width == d.windowWidth() && height == d.windowHeight()) return ERR_NONE;
    d.settings.scaleWidth = std::min(width, gfx::kMaxPlaneSide);
    d.settings.scaleHeight = std::min(height, gfx::kMaxPlaneSide);
    return rebuildBuffers(d);
}

int32_t createDisplay(fw::ObjectIdArg id, const DisplaySettings& settings, Display*& out) {
    // Display 1 of the start-up shows BGPic 1; a script's displays get a handle.
    const bool numberOne = !id.isNil && id.id == 1 && fw::runtimeOption(fw::RTO_PRELOADING) != 0;
    // The start-up marks display 1 of a desktop applet with private2: the
    // desktop is its picture, so the applet cannot bring a BGPic 1 as well.
    if (numberOne && settings.private2 == 1 && !settings.hasBgpic && gfx::findBGPic({1, nullptr}))
        return ERR_DISPLAYDESKTOP;
    if (!id.isNil)
        if (Display* old = findDisplayById(id.id)) {
            // The old display goes before the new picture is acquired, so a BGPic it was showing
            // no longer counts as shown elsewhere and the new display may take it.
            if (int32_t err = checkFreeable(*old)) return err;
            destroy(old);
        }
    // Held by a unique_ptr until it is linked, so each error return below deletes a record that
    // the list has never seen.
    auto d = std::make_unique<Display>();
    d->settings = settings;
    d->settings.title = cutText(d->settings.title, kMaxTitle);
    d->settings.pubScreen = cutText(d->settings.pubScreen, kMaxPubScreen);
    d->layersEnabled = settings.flags & (DISP_LAYERSCALE | DISP_LAYERS);
    // Scale sizes have no meaning without a scale mode and are cleared, so that a mode switched on
    // later does not pick up stale ones.
    if (!(settings.flags & kScaleModeFlags)) {
        d->settings.scaleWidth = d->settings.scaleHeight = 0;
        d->settings.scaleExplicit = false;
    }
    if (int32_t err = acquirePicture(*d, d->settings)) return err;
    if (int32_t err = rebuildBuffers(*d)) return err;
    if (!d->settings.hasBgpic)
        if (int32_t err = makeOwnBGPic(*d, numberOne)) return err;
    d->pacer.init(windows());
    // Every display shares the limit that SetFPSLimit set last.
    if (fw::ObjectHeader* first = displayList().head) {
        const FramePacer& other = reinterpret_cast<Display*>(first)->pacer;
        if (other.limitOn) d->pacer.setLimit(other.limit);
    }
    fw::ObjectHeader& h = d->header;
    h.type = OT_DISPLAY;
    h.id = id.isNil ? 0 : id.id;
    // A display without a number is identified by its own address as handle; a numbered one has a
    // null handle.
    h.handle = id.isNil ? d.get() : nullptr;
    // From here the list holds the record, and destroy is what deletes it.
    Display* raw = d.release();
    linkIntoList(*raw);
    out = raw;
    return ERR_NONE;
}

int32_t freeDisplay(Display& d) {
    if (int32_t err = checkFreeable(d)) return err;
    destroy(&d);
    return ERR_NONE;
}

// Used for a complete shutdown: each destroy unlinks the head, which is what makes the loop end.
void freeAllDisplays() {
    while (fw::ObjectHeader* h = displayList().head) destroy(reinterpret_cast<Display*>(h));
    gCurrent = nullptr;
}

// Opens the window of a closed display. The borders are asked for first, because both the size
// check and the position work on the size including the frame.
int32_t openDisplay(Display& d, bool select) {
    if (d.state != DISPSTATE_CLOSED) return ERR_WRONGUSAGE;
    platform::WindowSpec spec = windowSpec(d);
    d.borders = windows().frameBorders(spec);
    int sw = 0, sh = 0;
    if (!windows().screenSize(sw, sh)) return ERR_WINDOW;
    int32_t totalWidth = d.windowWidth() + d.borders.left + d.borders.right;
    int32_t totalHeight = d.windowHeight() + d.borders.top + d.borders.bottom;
    // Full screen has no such limit here. The error text names the inner size, for example
    // "800x600", not the size with borders.
    if (!d.fullscreen && (totalWidth > sw || totalHeight > sh)) {
        fw::setErrorText(std::to_string(d.windowWidth()) + "x" + std::to_string(d.windowHeight()));
        return ERR_DISPLAYSIZE;
    }
    d.windowX = gfx::resolvePosition(d.settings.x, gfx::Axis::X, totalWidth, {sw, 0});
    d.windowY = gfx::resolvePosition(d.settings.y, gfx::Axis::Y, totalHeight, {sh, 0});
    // In full screen the window starts at the screen's corner, while windowX and windowY keep the
    // resolved position.
    spec.x = d.fullscreen ? 0 : d.windowX;
    spec.y = d.fullscreen ? 0 : d.windowY;
    prepareRegions(d.settings, d.bgpicWidth(), d.bgpicHeight());
    d.window = windows().openWindow(spec);
    if (!d.window) return ERR_WINDOW;
    // The state is set before the shape, pointer and first refresh are applied, so these see an
    // open display, and so does selectDisplay when it decides whether to activate the window.
    d.state = DISPSTATE_OPEN;
    applyWindowShape(d);
    applyPointer(d);
    refreshWholeWindow(d);
    if (select) selectDisplay(d, true);
    return ERR_NONE;
}

// Accepts open and minimized displays. Only the window goes: the record stays in the list, stays
// current if it was, and can be opened again.
int32_t closeDisplay(Display& d) {
    if (d.state == DISPSTATE_CLOSED) return ERR_WRONGUSAGE;
    if (d.videosAttached > 0) return ERR_VIDATTACHED;
    windows().closeWindow(d.window);
    d.window = 0;
    d.state = DISPSTATE_CLOSED;
    return ERR_NONE;
}

void selectDisplay(Display& d, bool activate) {
    // A selection is ended only when the output is something other than the current display's own
    // device, the target is another display, and the current one is not double buffered.
    if (gCurrent && gCurrent != &d && gfx::currentOutput() != &gCurrent->output && !gCurrent->doubleBuffer &&
        displayHooks().endSelection)
        displayHooks().endSelection();
    // A closed or minimized display is still made current and receives the drawing; only the
    // window activation is skipped.
    if (activate && d.state == DISPSTATE_OPEN) windows().activateWindow(d.window, true);
    gCurrent = &d;
    gfx::setCurrentOutput(&d.output);
}

int32_t activateDisplay(Display& d, bool toFront) {
    if (d.state != DISPSTATE_OPEN) return ERR_WRONGUSAGE;
    windows().activateWindow(d.window, toFront);
    return ERR_NONE;
}

// The position is stored unresolved even for a closed display, and the next openDisplay resolves
// it. For an existing window the borders remembered from opening are used, so centring counts the
// frame.
int32_t moveDisplay(Display& d, int32_t x, int32_t y) {
    d.settings.x = x;
    d.settings.y = y;
    if (d.state == DISPSTATE_CLOSED) return ERR_NONE;
    int sw = 0, sh = 0;
    windows().screenSize(sw, sh);
    int32_t totalWidth = d.windowWidth() + d.borders.left + d.borders.right;
    int32_t totalHeight = d.windowHeight() + d.borders.top + d.borders.bottom;
    d.windowX = gfx::resolvePosition(x, gfx::Axis::X, totalWidth, {sw, 0});
    d.windowY = gfx::resolvePosition(y, gfx::Axis::Y, totalHeight, {sh, 0});
    windows().moveWindow(d.window, d.windowX, d.windowY);
    return ERR_NONE;
}

int32_t showDisplay(Display& d) {
    if (d.state != DISPSTATE_MINIMIZED) return ERR_WRONGUSAGE;
    windows().minimizeWindow(d.window, false);
    d.state = DISPSTATE_OPEN;
    // The window's whole content is drawn again after it comes back from being minimized.
    refreshWholeWindow(d);
    return ERR_NONE;
}

int32_t hideDisplay(Display& d) {
    if (d.state != DISPSTATE_OPEN) return ERR_WRONGUSAGE;
    windows().minimizeWindow(d.window, true);
    d.state = DISPSTATE_MINIMIZED;
    return ERR_NONE;
}

void setDisplayTitle(Display& d, const std::string& title) {
    d.settings.title = cutText(title, kMaxTitle);
    if (d.window) windows().setTitle(d.window, d.settings.title);
}

// Scales the picture together with its mask and alpha channel, so the shape keeps matching the
// pixels. Nothing in the display changes until scalePlanes has succeeded.
int32_t changeDisplaySize(Display& d, int32_t width, int32_t height, bool smooth) {
    if (width < 1 || height < 1 || width > gfx::kMaxPlaneSide || height > gfx::kMaxPlaneSide) return ERR_WRONGUSAGE;
    if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
    gfx::ResultPlanes scaled;
    gfx::PlaneView shown{d.picture.get(), d.pictureMask.get(), d.pictureAlpha.get()};
    if (int32_t err = gfx::scalePlanes(shown, width, height, smooth, scaled)) return err;
    return showScaledPlanes(d, std::move(scaled));
}

// Mode 1 returns to a window and ignores the size; mode 2 is full screen and needs a positive one.
// The margins are set before the platform call because windowWidth and windowHeight include them.
// A closed display only records the mode, which windowSpec passes on at the next opening.
int32_t changeDisplayMode(Display& d, int32_t mode, int32_t width, int32_t height) {
    if (mode == 1) {
        d.fullscreen = false;
        d.screenMargins = {};
    } else if (mode == 2 && width > 0 && height > 0) {
        d.fullscreen = true;
        d.screenMargins = centredMargins(width, height, d.bgpicWidth(), d.bgpicHeight());
    } else {
        return ERR_WRONGUSAGE;
    }
    if (d.state == DISPSTATE_CLOSED) return ERR_NONE;
    d.ownResize = true;
    bool ok = windows().setFullscreen(d.window, d.fullscreen, d.windowWidth(), d.windowHeight());
    d.ownResize = false;
    if (!ok) {
        fw::setErrorText(std::to_string(width) + "x" + std::to_string(height));
        return ERR_DISPLAYSIZE;
    }
    applyWindowShape(d);
    refreshWholeWindow(d);
    return ERR_NONE;
}

int32_t setDisplayAttributes(Display& d, const DisplaySettings& requested) {
    DisplaySettings next = requested;
    next.title = cutText(next.title, kMaxTitle);
    next.pubScreen = cutText(next.pubScreen, kMaxPubScreen);
    if (!(next.flags & kScaleModeFlags)) {
        next.scaleWidth = next.scaleHeight = 0;
        next.scaleExplicit = false;
    }
    bool titleChanged = next.title != d.settings.title;
    // A reference counts as changed when its number or its handle differs, or when no BGPic was
    // set before.
    bool pictureChanged = next.hasBgpic && (!d.settings.hasBgpic || next.bgpic.id != d.settings.bgpic.id ||
                                            next.bgpic.handle != d.settings.bgpic.handle);
    bool refill = next.fillChanged && d.ownsPicture && !next.hasBgpic;
    if (pictureChanged || refill) {
        if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
        DisplaySettings sized = next;
        // A refill keeps the size of the present picture, whatever width and height the request
        // carries.
        if (refill) {
            sized.width = d.bgpicWidth();
            sized.height = d.bgpicHeight();
        }
        // The new picture is built in a temporary display, so a missing brush or BGPic returns an
        // error while the real display still has its old picture and settings.
        Display probe;
        if (int32_t err = acquirePicture(probe, sized)) return err;
        if (pictureChanged && bgpicShownElsewhere(probe.bgpicRecord, &d)) return ERR_MULTIBGPIC;
        d.picture = std::move(probe.picture);
        d.pictureMask = std::move(probe.pictureMask);
        d.pictureAlpha = std::move(probe.pictureAlpha);
        if (pictureChanged) {
            // The old BGPic is released while bgpicRecord still names it, before the new record is
            // stored.
            if (d.bgpicRecord != probe.bgpicRecord) letGoOfBGPic(d);
            d.bgpicRecord = probe.bgpicRecord;
        }
        d.ownsPicture = probe.ownsPicture;
        if (d.output.clip) gfx::activateClipRegion(d.output, nullptr);
    }
    // The stored size follows the picture actually shown, not the request. fillChanged is cleared
    // because it applies to one request only.
    next.width = d.bgpicWidth();
    next.height = d.bgpicHeight();
    next.fillChanged = false;
    d.settings = next;
    if (refill)
        if (int32_t err = refreshOwnBGPic(d)) return err;
    // Layer scaling switches layers on, but a request without the flag does not switch them off,
    // so existing layers stay in use.
    d.layersEnabled = d.layersEnabled || (next.flags & DISP_LAYERSCALE);
    if (titleChanged && d.window) windows().setTitle(d.window, d.settings.title);
    // Runs even when only flags changed, since the scale, the buffers and the window size all
    // derive from the settings just stored.
    return rebuildBuffers(d);
}

}  // namespace disp
