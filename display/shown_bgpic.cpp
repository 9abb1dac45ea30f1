// The BGPic a display shows and putting another one on the display.
#include "display/shown_bgpic.h"

#include "base/error_codes.h"
#include "display/display_hooks.h"
#include "graphics/blit.h"
#include "graphics/output_select.h"
#include "graphics/pixel_alloc.h"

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
    if (bgpic && bgpic->detached) gfx::releaseDetached(bgpic);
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

void installShownBGPicHooks() {
    gfx::ObjectUseHooks use = gfx::objectUseHooks();
    use.displayShows = [](const gfx::BGPic* bgpic) { return anyDisplayShows(bgpic); };
    gfx::setObjectUseHooks(use);
}

}  // namespace disp
