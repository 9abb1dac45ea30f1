// The BGPic a display shows and putting another one on the display.
#include "display/shown_bgpic.h"

#include "base/error_codes.h"
#include "display/display_hooks.h"
#include "graphics/blit.h"
#include "graphics/output_select.h"
#include "graphics/pixel_alloc.h"

#include <new>

namespace disp {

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
    // Another display never shows the same record, so nobody else holds it.
    if (bgpic && bgpic->detached) {
        if (bgpic == d.ownBGPic) d.ownBGPic = nullptr;
        gfx::releaseDetached(bgpic);
    }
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
    if (d.bgpicRecord != &bgpic) letGoOfBGPic(d);
    d.picture = std::move(picture);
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

// The display's own record, while it is still the one the display made.
gfx::BGPic* ownRecord(const Display& d) {
    auto* own = static_cast<gfx::BGPic*>(d.ownBGPic);
    std::shared_ptr<gfx::Bitmap> planes = d.ownPlanes.lock();
    if (!own || !planes || !inBGPicList(own) || own->source.bitmap != planes) return nullptr;
    return own;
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
    d.ownBGPic = nullptr;
    d.ownPlanes.reset();
    if (own && !anyDisplayShows(own)) gfx::freeBGPic(nullptr, own);
}

void installShownBGPicHooks() {
    gfx::ObjectUseHooks use = gfx::objectUseHooks();
    use.displayShows = [](const gfx::BGPic* bgpic) { return anyDisplayShows(bgpic); };
    gfx::setObjectUseHooks(use);
}

}  // namespace disp
