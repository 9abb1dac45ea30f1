// REDRAW and the routing of changed layer rectangles to the window.
#include "display/layer_redraw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/error_codes.h"
#include "display/display_window.h"
#include "display/layer_clip.h"
#include "display/layer_scale.h"
#include "graphics/blit.h"
#include "graphics/graphics_library.h"
#include "graphics/pixel_alloc.h"
#include "graphics/transform_planes.h"

namespace disp {
namespace {

RedrawObserver gObserver = nullptr;

// The record as a BGPic while it is a listed one (a display may still point
// at a BGPic that was freed under it); null otherwise.
gfx::BGPic* listedBGPic(const void* record) {
    for (fw::ObjectHeader* h = gfx::bgpicList().head; record && h; h = h->next)
        if (h == record) return reinterpret_cast<gfx::BGPic*>(h);
    return nullptr;
}
bool gInRedraw = false;

// Rectangles collected while a batch is open. Bounded: past the limit a
// display's rectangles fold into their union, so a long batch costs one
// large redraw instead of unbounded memory.
constexpr size_t kMaxBatchRects = 1024;
struct PendingRect {
    Display* display;
    Rect area;
};
std::vector<PendingRect> gPending;
int32_t gBatchDepth = 0;

// d' = s + (((d − s) × t) >> 8) per channel, where the mask lets the pixel through.
void blendTransparent(const DrawSource& src, const gfx::Mask* mask, int32_t sx, int32_t sy, gfx::Bitmap& dst, int32_t dx,
                      int32_t dy, int32_t w, int32_t h, int32_t t) {
    const gfx::Bitmap& s = *src.view.bitmap;
    if (s.format == dst.format && s.bytesPerPixel == 4) {
        // Same 32-bit format: the formula byte by byte on the channel bytes.
        const uint32_t channels = gfx::ChannelCodec(s.format).channelBits;
        for (int32_t y = 0; y < h; ++y) {
            const auto* sp = reinterpret_cast<const uint32_t*>(s.row(sy + y)) + sx;
            auto* dp = reinterpret_cast<uint32_t*>(dst.row(dy + y)) + dx;
            for (int32_t x = 0; x < w; ++x) {
                if (mask && !mask->bit(sx + x, sy + y)) continue;
                uint32_t sv = sp[x], dv = dp[x], out = dv & ~channels;
                for (int shift = 0; shift < 32; shift += 8) {
                    if (!((channels >> shift) & 0xFF)) continue;
                    int32_t a = (sv >> shift) & 0xFF, b = (dv >> shift) & 0xFF;
                    out |= static_cast<uint32_t>((a + (((b - a) * t) >> 8)) & 0xFF) << shift;
                }
                dp[x] = out;
            }
        }
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (mask && !mask->bit(sx + x, sy + y)) continue;
            uint32_t sc = gfx::readPixelColor(s, sx + x, sy + y), dc = gfx::readPixelColor(dst, dx + x, dy + y);
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                int32_t sv = (sc >> shift) & 0xFF, dv = (dc >> shift) & 0xFF;
                out |= static_cast<uint32_t>((sv + (((dv - sv) * t) >> 8)) & 0xFF) << shift;
            }
            gfx::writePixelColor(dst, dx + x, dy + y, out);
        }
}

// Draws src with its corner at (px, py) where it meets `clip`.
void drawImage(const DrawSource& src, int32_t px, int32_t py, const Rect& clip, gfx::Bitmap& dst, int32_t t) {
    if (!src.view.bitmap) return;
    Rect area = intersect({px, py, src.width, src.height}, clip);
    if (area.empty()) return;
    int32_t sx = src.sx + area.x - px, sy = src.sy + area.y - py;
    const gfx::PlaneView& v = src.view;
    if (t == 0) {
        if (v.alpha) gfx::BLTALPHABITMAP(v.bitmap, sx, sy, v.alpha, &dst, area.x, area.y, area.width, area.height);
        else if (v.mask) gfx::BLTMASK(v.bitmap, sx, sy, v.mask, &dst, area.x, area.y, area.width, area.height);
        else gfx::BLTBITMAP(v.bitmap, sx, sy, &dst, area.x, area.y, area.width, area.height);
        return;
    }
    if (!v.alpha) {
        blendTransparent(src, v.mask, sx, sy, dst, area.x, area.y, area.width, area.height, t);
        return;
    }
    // a' = a × (255 − t) / 255 over the drawn part only.
    auto faded = gfx::AllocAlphaChannel(area.width, area.height, false);
    if (!faded) return;
    for (int32_t y = 0; y < area.height; ++y) {
        const uint8_t* a = v.alpha->row(sy + y) + sx;
        uint8_t* o = faded->row(y);
        for (int32_t x = 0; x < area.width; ++x) o[x] = static_cast<uint8_t>(a[x] * (255 - t) / 255);
    }
    gfx::bltAlphaBitmapFrom(v.bitmap, sx, sy, faded.get(), 0, 0, &dst, area.x, area.y, area.width, area.height);
}

DrawSource sourceOf(const LayerImage& img) {
    DrawSource d;
    d.view = img.view();
    d.width = img.bitmap->width;
    d.height = img.bitmap->height;
    return d;
}

// Shadow, border and image, with the layer's corner at (px, py) of dst.
void drawPieces(const LayerView& v, int32_t px, int32_t py, const Rect& area, gfx::Bitmap& dst) {
    LayerImage* img = nullptr;
    // The shadow goes first so that it falls behind the border as well.
    if (shadowImage(v, img) == ERR_NONE && img) drawImage(sourceOf(*img), px + img->x, py + img->y, area, dst, 0);
    if (borderImage(v, img) == ERR_NONE && img) drawImage(sourceOf(*img), px + img->x, py + img->y, area, dst, 0);
    DrawSource src;
    if (finalImage(v, src) == ERR_NONE) drawImage(src, px, py, area, dst, v.layer->transparency);
}

// Clip regions are in BGPic coordinates; a scaled state sees them scaled,
// their shape sampled at the BGPic pixel under each display pixel.
Rect regionRect(const Rect& c, const LayerView& v) {
    if (v.fx == 1 && v.fy == 1) return c;
    int32_t x0 = static_cast<int32_t>(std::lround(c.x * v.fx)), y0 = static_cast<int32_t>(std::lround(c.y * v.fy));
    int32_t x1 = static_cast<int32_t>(std::lround((int64_t{c.x} + c.width) * v.fx));
    int32_t y1 = static_cast<int32_t>(std::lround((int64_t{c.y} + c.height) * v.fy));
    return {x0, y0, x1 - x0, y1 - y0};
}

bool clipBit(const LayerClip& c, const LayerView& v, int32_t x, int32_t y) {
    if (c.follows) return c.hitPoint((x + 0.5) / v.fx, (y + 0.5) / v.fy);
    if (v.fx == 1 && v.fy == 1) return c.hit(x, y);
    const gfx::ClipRegion& r = *c.region;
    int32_t bx = static_cast<int32_t>(std::floor(x / v.fx)) - r.x, by = static_cast<int32_t>(std::floor(y / v.fy)) - r.y;
    bx = std::clamp(bx, 0, r.width - 1);
    by = std::clamp(by, 0, r.height - 1);
    return c.hit(r.x + bx, r.y + by);
}

// Through a shaped region, or one that follows the layer's transformation,
// the layer is composed over a copy of the area, which then goes back
// through the region's pixels.
void drawThroughShape(const LayerView& v, const Rect& area, const LayerClip& c, gfx::Bitmap& dst) {
    auto temp = gfx::AllocBitmap(area.width, area.height, dst.format);
    auto shape = gfx::AllocMask(area.width, area.height, true);
    if (!temp || !shape) return;
    gfx::BLTBITMAP(&dst, area.x, area.y, temp.get(), 0, 0, area.width, area.height);
    const Rect& p = v.state->placed;
    drawPieces(v, p.x - area.x, p.y - area.y, {0, 0, area.width, area.height}, *temp);
    for (int32_t y = 0; y < area.height; ++y)
        for (int32_t x = 0; x < area.width; ++x)
            if (clipBit(c, v, area.x + x, area.y + y)) shape->setBit(x, y, true);
    gfx::BLTMASK(temp.get(), 0, 0, shape.get(), &dst, area.x, area.y, area.width, area.height);
}

void drawLayer(const LayerView& v, const Rect& r, gfx::Bitmap& dst) {
    LayerClip clip;
    if (!layerClipOf(*v.layer, clip)) {
        drawPieces(v, v.state->placed.x, v.state->placed.y, r, dst);
    } else {
        Rect area = intersect(r, regionRect(clip.bounds(), v));
        if (area.empty()) return;
        if (clip.follows || clip.region->shape) drawThroughShape(v, area, clip, dst);
        else drawPieces(v, v.state->placed.x, v.state->placed.y, area, dst);
    }
    v.layer->changed = false;
}

// `area` is in BGPic coordinates; the buffers may be scaled.
void composeOnDisplay(Display& d, const Rect& area) {
    if (!d.front) return;
    Rect r = intersect(toDisplayRect(d, area), {0, 0, d.front->width, d.front->height});
    if (r.empty()) return;
    // Layers switched off: the window shows the background alone.
    if (!d.layersEnabled) {
        if (d.background) gfx::BLTBITMAP(d.background.get(), r.x, r.y, d.front.get(), r.x, r.y, r.width, r.height);
        return refreshWindow(d, *d.front, {r.x, r.y, r.x + r.width - 1, r.y + r.height - 1});
    }
    REDRAW(&d, &displayStack(d), d.front.get(), r.x, r.y, r.width, r.height, REDRAW_DISPLAYBUFFER);
    refreshWindow(d, *d.front, {r.x, r.y, r.x + r.width - 1, r.y + r.height - 1});
}

}  // namespace

void setRedrawObserver(RedrawObserver observer) { gObserver = observer; }

void REDRAW(Display* d, LayerStack* stack, gfx::Bitmap* dst, int32_t x, int32_t y, int32_t width, int32_t height,
            uint32_t flags) {
    if (width <= 0 || height <= 0) return gfx::writeDiagnostic("ERROR! REDRAW CALLED WITH WIDTH/HEIGHT <= 0\n");
    if (x < 0 || y < 0) return gfx::writeDiagnostic("ERROR! REDRAW CALLED WITH NEGATIVE X/Y COORDINATES\n");
    if (!dst) return gfx::writeDiagnostic("ERROR! REDRAW CALLED WITHOUT DSTBM\n");
    // Nothing REDRAW calls comes back here (it blits with the primitives,
    // not SAFEBLT); the guard keeps it that way if that ever changes.
    if (gInRedraw) return gfx::writeDiagnostic("ERROR! REDRAW CALLED RECURSIVELY\n");
    // A display that scales layers composes in its buffers' coordinates.
    const bool scaled = d && stack && !(flags & REDRAW_LOGICAL) && scalesLayers(*d) && dst == d->front.get();
    int32_t limitW = stack && stack->width > 0 && !scaled ? stack->width : dst->width;
    int32_t limitH = stack && stack->height > 0 && !scaled ? stack->height : dst->height;
    Rect r = intersect({x, y, width, height}, {0, 0, std::min(limitW, dst->width), std::min(limitH, dst->height)});
    if (r.empty()) return;
    gInRedraw = true;
    if (gObserver) gObserver(r.x, r.y, r.width, r.height);
    if (!(flags & REDRAW_SPRITESONLY)) {
        const gfx::Bitmap* back = nullptr;
        if (d && (flags & REDRAW_BGPICSET) && !scaled)
            if (gfx::BGPic* p = listedBGPic(d->bgpicRecord)) back = p->current.bitmap.get();
        if (!back && d) back = d->background.get();
        if (back && back != dst) gfx::BLTBITMAP(back, r.x, r.y, dst, r.x, r.y, r.width, r.height);
        if (stack && !scaled)
            for (auto& layer : stack->layers) {
                if (layer->hidden || layer->effectHidden) continue;
                if (intersect(boundingBox(*layer), r).empty()) continue;
                drawLayer(scriptView(*layer), r, *dst);
            }
        if (stack && scaled)
            for (auto& layer : stack->layers) {
                if (layer->hidden || layer->effectHidden) continue;
                LayerView v;
                // A layer whose scaled picture cannot be made shows nothing.
                if (displayView(*layer, *d, v) != ERR_NONE) continue;
                if (intersect(boundingBox(v), r).empty()) continue;
                drawLayer(v, r, *dst);
            }
    }
    // Sprites join here when they exist.
    gInRedraw = false;
}

namespace {

// The BGPic selected in layer mode, from the output device.
gfx::BGPic* layerModeBGPic() {
    gfx::OutputDevice* out = gfx::currentOutput();
    if (!out || out->kind != gfx::OUTPUT_BGPIC || !out->layersOn) return nullptr;
    return static_cast<gfx::BGPic*>(out->owner);
}

// Rectangles changed in layer mode, redrawn when the selection ends. Past
// the bound the display is redrawn whole instead of the list growing.
constexpr size_t kMaxLayerModeRects = 1024;
std::vector<Rect> gLayerModeDirty;
bool gLayerModeAll = false;

void stackNames(LayerStack& s, gfx::BGPic& p) {
    s.width = p.current.width;
    s.height = p.current.height;
    s.bgpicId = p.header.id;
    s.bgpicHandle = p.header.handle ? p.header.handle : &p;
}

}  // namespace

LayerStack& layerTargetStack(Display& d) {
    gfx::BGPic* p = layerModeBGPic();
    if (!p) return displayStack(d);
    LayerStack& s = stackOf(p);
    stackNames(s, *p);
    return s;
}

int32_t checkLayerMode(gfx::BGPic& bgpic) {
    Display* d = currentDisplay();
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next) {
        auto* other = reinterpret_cast<Display*>(h);
        if (other != d && other->bgpicRecord == &bgpic) return ERR_SELECTBGPIC;
    }
    if (!d || !d->layersEnabled) return ERR_NOLAYERS;
    return ERR_NONE;
}

void layerModeEnded(gfx::BGPic& bgpic) {
    std::vector<Rect> rects;
    rects.swap(gLayerModeDirty);
    bool all = gLayerModeAll;
    gLayerModeAll = false;
    if (LayerStack* stack = findStack(&bgpic))
        for (auto& l : stack->layers) l->clearCaches();
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next) {
        auto* d = reinterpret_cast<Display*>(h);
        if (d->bgpicRecord != &bgpic || !d->layersEnabled) continue;
        if (all) {
            recomposeDisplay(*d);
            continue;
        }
        LayerBatch batch;
        for (const Rect& r : rects) invalidateLayers(*d, r);
    }
}

const void* layerHolder(const Display& d) { return d.bgpicRecord ? d.bgpicRecord : static_cast<const void*>(&d); }

LayerStack& displayStack(Display& d) {
    LayerStack& s = stackOf(layerHolder(d));
    s.width = d.bgpicWidth();
    s.height = d.bgpicHeight();
    if (d.bgpicRecord) {
        // Named only while the record is a listed BGPic: a display may still
        // point at one that was freed under it.
        gfx::BGPic* p = listedBGPic(d.bgpicRecord);
        s.bgpicId = p ? p->header.id : 0;
        s.bgpicHandle = p && p->header.handle ? p->header.handle : d.bgpicRecord;
    } else {
        s.bgpicId = 0;
        s.bgpicHandle = &d;
    }
    return s;
}

void invalidateLayers(Display& d, const Rect& area) {
    if (area.empty()) return;
    if (layerModeBGPic()) {
        if (gLayerModeDirty.size() >= kMaxLayerModeRects) gLayerModeAll = true;
        else gLayerModeDirty.push_back(area);
        return;
    }
    if (d.doubleBuffer) {
        Rect r = intersect(area, {0, 0, d.bgpicWidth(), d.bgpicHeight()});
        if (!r.empty()) d.dirty.add({r.x, r.y, r.x + r.width - 1, r.y + r.height - 1});
        return;
    }
    if (gBatchDepth == 0) return composeOnDisplay(d, area);
    if (gPending.size() >= kMaxBatchRects) {
        for (PendingRect& p : gPending)
            if (p.display == &d) {
                p.area = unite(p.area, area);
                return;
            }
    }
    gPending.push_back({&d, area});
}

void beginLayerBatch() { ++gBatchDepth; }

void endLayerBatch() {
    if (gBatchDepth == 0 || --gBatchDepth > 0) return;
    std::vector<PendingRect> pending;
    pending.swap(gPending);
    // Overlapping or touching rectangles of one display are drawn once.
    for (size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i].display) continue;
        for (bool grew = true; grew;) {
            grew = false;
            for (size_t j = i + 1; j < pending.size(); ++j) {
                if (pending[j].display != pending[i].display) continue;
                const Rect &a = pending[i].area, &b = pending[j].area;
                bool touch = a.x <= int64_t{b.x} + b.width && b.x <= int64_t{a.x} + a.width &&
                             a.y <= int64_t{b.y} + b.height && b.y <= int64_t{a.y} + a.height;
                if (!touch) continue;
                pending[i].area = unite(a, b);
                pending[j].display = nullptr;
                grew = true;
            }
        }
        composeOnDisplay(*pending[i].display, pending[i].area);
    }
}

void recomposeDisplay(Display& d) {
    if (!d.layersEnabled || d.doubleBuffer || !d.front) return;
    composeOnDisplay(d, {0, 0, d.bgpicWidth(), d.bgpicHeight()});
}

void layerDrawnInto(void* record) {
    for (LayerStack* stack : allStacks()) {
        int32_t position = stack->positionOf(static_cast<Layer*>(record));
        if (!position) continue;
        Layer& l = *stack->layers[position - 1];
        Rect before = l.hidden ? Rect{} : boundingBox(l);
        // A transformed layer renders its image again from the drawn picture.
        if (l.state.transformed()) placeLayer(*stack, l);
        else l.clearCaches();
        for (fw::ObjectHeader* h = displayList().head; h; h = h->next) {
            auto* d = reinterpret_cast<Display*>(h);
            if (d->layersEnabled && findStack(layerHolder(*d)) == stack)
                invalidateLayers(*d, unite(before, l.hidden ? Rect{} : boundingBox(l)));
        }
        return;
    }
}

}  // namespace disp
