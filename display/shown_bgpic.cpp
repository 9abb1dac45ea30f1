// The BGPic a display shows and putting another one on the display.
#include "display/shown_bgpic.h"

#include "base/error_codes.h"
#include "display/display_hooks.h"
#include "display/layer.h"
#include "graphics/blit.h"
#include "graphics/output_select.h"
#include "graphics/pixel_alloc.h"

#include <new>

namespace disp {
namespace {
gfx::BGPic* scaledRecord(const Display& d);
void freeMadeRecord(gfx::BGPic* made);
}  // namespace

gfx::BGPic* shownBGPic(const Display& d) { return static_cast<gfx::BGPic*>(d.bgpicRecord); }

bool anyDisplayShows(const gfx::BGPic* bgpic) {
    if (!bgpic) return false;
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next)
        if (reinterpret_cast<Display*>(h)->bgpicRecord == bgpic) return true;
    return false;
}

void letGoOfBGPic(Display& d) {
    gfx::BGPic* bgpic = shownBGPic(d);
    d.bgpicRecord = nullptr;
    if (bgpic && bgpic == scaledRecord(d)) {
        // A scaled copy serves only while shown; its layers go with it.
        d.scaledBGPic = nullptr;
        d.scaledPlanes.reset();
        freeMadeRecord(bgpic);
        return;
    }
    // Another display never shows the same record, so nobody else holds it.
    if (bgpic && bgpic->detached) {
        if (bgpic == d.ownBGPic) d.ownBGPic = nullptr;
        if (bgpic == d.scaledBGPic) d.scaledBGPic = nullptr;
        gfx::releaseDetached(bgpic);
    }
}

namespace {

// Private copies of a plane set's mask and alpha channel.
int32_t copyShape(const gfx::PlaneSet& from, std::unique_ptr<gfx::Mask>& mask,
                  std::unique_ptr<gfx::AlphaChannel>& alpha) {
    if (from.mask && !(mask = gfx::copyMask(*from.mask))) return ERR_MEM;
    if (from.alpha && !(alpha = gfx::copyAlpha(*from.alpha))) return ERR_MEM;
    return ERR_NONE;
}

}  // namespace

int32_t takePictureShape(Display& d, const gfx::BGPic* bgpic) {
    std::unique_ptr<gfx::Mask> mask;
    std::unique_ptr<gfx::AlphaChannel> alpha;
    if (bgpic)
        if (int32_t err = copyShape(bgpic->current, mask, alpha)) return err;
    d.pictureMask = std::move(mask);
    d.pictureAlpha = std::move(alpha);
    return ERR_NONE;
}

int32_t displayBGPic(Display& d, gfx::BGPic& bgpic) {
    if (gfx::isSelected(&bgpic)) return ERR_MODIFYABGPIC;
    if (d.doubleBuffer) return ERR_ENDDOUBLEBUFFER;
    for (fw::ObjectHeader* h = displayList().head; h; h = h->next) {
        auto* other = reinterpret_cast<Display*>(h);
        if (other != &d && other->bgpicRecord == &bgpic) return ERR_MULTIBGPIC;
    }
    const gfx::Bitmap* from = bgpic.current.bitmap.get();
    if (!from) return ERR_FINDBGPIC;
    auto picture = gfx::AllocBitmap(from->width, from->height, from->format);
    if (!picture) return ERR_MEM;
    gfx::BLTBITMAP(from, 0, 0, picture.get(), 0, 0, from->width, from->height);
    std::unique_ptr<gfx::Mask> mask;
    std::unique_ptr<gfx::AlphaChannel> alpha;
    if (int32_t err = copyShape(bgpic.current, mask, alpha)) return err;
    if (d.bgpicRecord != &bgpic) letGoOfBGPic(d);
    d.picture = std::move(picture);
    d.pictureMask = std::move(mask);
    d.pictureAlpha = std::move(alpha);
    d.bgpicRecord = &bgpic;
    d.ownsPicture = false;
    d.settings.hasBgpic = true;
    d.settings.bgpic = {bgpic.header.id, bgpic.header.handle};
    // A new picture starts without the old one's clip region.
    if (d.output.clip) gfx::activateClipRegion(d.output, nullptr);
    return rebuildBuffers(d);
}

namespace {

// The fill description that lets the BGPic be made again at another size.
void describeFill(const DisplayFill& from, gfx::FillDescription& to) {
    to = {};
    to.style = from.style;
    to.color = from.color & 0xFFFFFF;
    to.gradient = from.gradient;
    if (from.style == FILLTEXTURE)
        if (const gfx::Brush* texture = gfx::findBrush(from.textureBrush); texture && texture->bitmap)
            to.texture = gfx::copyBitmap(*texture->bitmap);
    to.textureX = from.textureX;
    to.textureY = from.textureY;
}

int32_t setOwnPlanes(gfx::BGPic& bgpic, const Display& d) {
    std::shared_ptr<gfx::Bitmap> copy = gfx::copyBitmap(*d.picture);
    if (!copy) return ERR_MEM;
    int32_t w = copy->width, h = copy->height;
    bgpic.source = gfx::PlaneSet{std::move(copy), nullptr, nullptr, w, h};
    bgpic.logical = bgpic.current = bgpic.source;
    bgpic.sourceWidth = w;
    describeFill(d.settings.fill, bgpic.fill);
    return ERR_NONE;
}

bool inBGPicList(const void* record) {
    for (fw::ObjectHeader* h = gfx::bgpicList().head; h; h = h->next)
        if (h == record) return true;
    return false;
}

// A record the display made, while it is still the one the display made.
gfx::BGPic* madeRecord(void* record, const std::weak_ptr<gfx::Bitmap>& madePlanes) {
    auto* made = static_cast<gfx::BGPic*>(record);
    std::shared_ptr<gfx::Bitmap> planes = madePlanes.lock();
    if (!made || !planes || !inBGPicList(made) || made->source.bitmap != planes) return nullptr;
    return made;
}

gfx::BGPic* ownRecord(const Display& d) { return madeRecord(d.ownBGPic, d.ownPlanes); }
gfx::BGPic* scaledRecord(const Display& d) { return madeRecord(d.scaledBGPic, d.scaledPlanes); }

// One shared set of private copies, as a new BGPic has them.
int32_t setRecordPlanes(gfx::BGPic& bgpic, const gfx::ResultPlanes& from) {
    std::shared_ptr<gfx::Bitmap> bitmap = gfx::copyBitmap(*from.bitmap);
    if (!bitmap) return ERR_MEM;
    std::unique_ptr<gfx::Mask> mask;
    std::unique_ptr<gfx::AlphaChannel> alpha;
    if (from.mask && !(mask = gfx::copyMask(*from.mask))) return ERR_MEM;
    if (from.alpha && !(alpha = gfx::copyAlpha(*from.alpha))) return ERR_MEM;
    int32_t w = bitmap->width, h = bitmap->height;
    bgpic.source = gfx::PlaneSet{std::move(bitmap), std::move(mask), std::move(alpha), w, h};
    bgpic.logical = bgpic.current = bgpic.source;
    bgpic.sourceWidth = w;
    return ERR_NONE;
}

// The layers a display showed go with its picture to the record it shows next.
void moveLayers(const void* from, const void* to) {
    LayerStack* old = findStack(from);
    if (!old || old->layers.empty()) return;
    LayerStack& next = stackOf(to);
    while (!old->layers.empty()) {
        std::unique_ptr<Layer> layer = takeLayer(*old, old->layers.front().get());
        layer->clearCaches();
        int32_t err = ERR_NONE;
        insertLayer(next, std::move(layer), 0, err);
    }
}

// Frees a record the display made unless a display still shows it.
void freeMadeRecord(gfx::BGPic* made) {
    if (made && !anyDisplayShows(made)) gfx::freeBGPic(nullptr, made);
}

}  // namespace

int32_t makeOwnBGPic(Display& d, bool numberOne) {
    auto bgpic = std::unique_ptr<gfx::BGPic>(new (std::nothrow) gfx::BGPic);
    if (!bgpic) return ERR_MEM;
    if (int32_t err = setOwnPlanes(*bgpic, d)) return err;
    gfx::BGPic* raw = bgpic.get();
    gfx::linkBGPic(nullptr, std::move(bgpic), numberOne ? fw::ObjectIdArg{1, false} : fw::ObjectIdArg{0, true});
    d.bgpicRecord = raw;
    d.ownBGPic = raw;
    d.ownPlanes = raw->source.bitmap;
    return ERR_NONE;
}

int32_t refreshOwnBGPic(Display& d) {
    gfx::BGPic* own = ownRecord(d);
    if (!own || own != shownBGPic(d)) return ERR_NONE;
    if (int32_t err = setOwnPlanes(*own, d)) return err;
    d.ownPlanes = own->source.bitmap;
    return ERR_NONE;
}

void freeOwnBGPic(Display& d) {
    gfx::BGPic* own = ownRecord(d);
    gfx::BGPic* scaled = scaledRecord(d);
    d.ownBGPic = d.scaledBGPic = nullptr;
    d.ownPlanes.reset();
    d.scaledPlanes.reset();
    freeMadeRecord(own);
    freeMadeRecord(scaled);
}

int32_t showScaledPlanes(Display& d, gfx::ResultPlanes scaled) {
    gfx::BGPic* shownNow = shownBGPic(d);
    if (shownNow && (shownNow == ownRecord(d) || shownNow == scaledRecord(d))) {
        // A record of the display's own takes the new size itself; layers
        // that show it as their image keep the old picture.
        if (int32_t err = gfx::detachForLayers(*shownNow)) return err;
        if (int32_t err = setRecordPlanes(*shownNow, scaled)) return err;
        if (shownNow == d.ownBGPic) d.ownPlanes = shownNow->source.bitmap;
        else d.scaledPlanes = shownNow->source.bitmap;
    } else if (shownNow) {
        // The script's BGPic keeps its picture and size: the display shows a
        // scaled copy of its own instead.
        auto copy = std::unique_ptr<gfx::BGPic>(new (std::nothrow) gfx::BGPic);
        if (!copy) return ERR_MEM;
        if (int32_t err = setRecordPlanes(*copy, scaled)) return err;
        copy->transparentColor = shownNow->transparentColor;
        copy->palette = shownNow->palette;
        copy->fill = shownNow->fill;
        gfx::BGPic* raw = copy.get();
        gfx::linkBGPic(nullptr, std::move(copy), fw::ObjectIdArg{0, true});
        moveLayers(shownNow, raw);
        if (displayHooks().shownRecordReplaced) displayHooks().shownRecordReplaced(shownNow, raw);
        letGoOfBGPic(d);
        d.bgpicRecord = raw;
        d.scaledBGPic = raw;
        d.scaledPlanes = raw->source.bitmap;
        d.settings.hasBgpic = true;
        d.settings.bgpic = {0, raw->header.handle};
    }
    d.picture = std::move(scaled.bitmap);
    d.pictureMask = std::move(scaled.mask);
    d.pictureAlpha = std::move(scaled.alpha);
    return rebuildBuffers(d);
}

void installShownBGPicHooks() {
    gfx::ObjectUseHooks use = gfx::objectUseHooks();
    use.displayShows = [](const gfx::BGPic* bgpic) { return anyDisplayShows(bgpic); };
    gfx::setObjectUseHooks(use);
}

}  // namespace disp
