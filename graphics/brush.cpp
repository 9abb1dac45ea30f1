// Brush and BGPic records: lists, lookup, freeing and detaching, and the
// plane operations behind the brush and BGPic commands.
#include "graphics/brush.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>

#include "base/error_codes.h"
#include "graphics/pixel_format.h"

namespace gfx {
namespace {

// Shared by all functions below. Each hook may be null and is tested before it is called.
ObjectUseHooks gHooks;

void tellBGPicGone(const BGPic* bgpic) {
    for (auto listener : gHooks.bgpicGone)
        if (listener) listener(bgpic);
}

// The cast from header to record works because the header is the first member. A detached record
// is reported as null, just like a missing one.
template <typename Record>
Record* findLive(fw::ObjectList& list, fw::ObjectRef ref) {
    auto* record = reinterpret_cast<Record*>(fw::findInList(list, ref));
    return record && !record->detached ? record : nullptr;
}

}  // namespace

// A static inside the function is built on the first call, so the list is ready even for code that
// runs during static initialisation.
fw::ObjectList& brushList() {
    static fw::ObjectList list;
    return list;
}

fw::ObjectList& bgpicList() {
    static fw::ObjectList list;
    return list;
}

Brush* findBrush(fw::ObjectRef ref) { return findLive<Brush>(brushList(), ref); }
BGPic* findBGPic(fw::ObjectRef ref) { return findLive<BGPic>(bgpicList(), ref); }

// Replaces the whole structure, including the bgpicGone slots. Listeners added earlier are lost
// unless the new hooks carry them, so this belongs before addBGPicGoneListener.
void setObjectUseHooks(const ObjectUseHooks& hooks) { gHooks = hooks; }
const ObjectUseHooks& objectUseHooks() { return gHooks; }

// Takes the first empty slot. Stopping there is enough to rule out duplicates as long as the slots
// are filled from the front without gaps.
void addBGPicGoneListener(void (*listener)(const BGPic* bgpic)) {
    for (auto& slot : gHooks.bgpicGone) {
        if (slot == listener) return;
        if (!slot) {
            slot = listener;
            return;
        }
    }
    assert(!"more BGPic listeners than slots");
}

// The single memcpy relies on AllocBitmap giving the same row layout for the same size and format.
std::unique_ptr<Bitmap> copyBitmap(const Bitmap& bitmap) {
    auto copy = AllocBitmap(bitmap.width, bitmap.height, bitmap.format);
    if (copy) std::memcpy(copy->pixels, bitmap.pixels, static_cast<size_t>(bitmap.byteSize));
    return copy;
}

// Copies row by row with the smaller of the two row lengths, so the source may have a different
// stride from the new channel.
std::unique_ptr<AlphaChannel> copyAlpha(const AlphaChannel& alpha) {
    auto copy = AllocAlphaChannel(alpha.width, alpha.height, true);
    if (copy)
        for (int32_t y = 0; y < alpha.height; ++y)
            std::memcpy(copy->row(y), alpha.row(y), static_cast<size_t>(std::min(alpha.bytesPerRow, copy->bytesPerRow)));
    return copy;
}

// The header, lock count and detached flag are left to the caller, and vectorSource is shared
// rather than duplicated. `to` should start without planes, since a plane missing in `from` does
// not clear one in `to`. After ERR_MEM it is only partly filled and should be dropped.
int32_t copyBrushPlanes(const Brush& from, Brush& to) {
    to.width = from.width;
    to.height = from.height;
    to.sourceWidth = from.sourceWidth;
    to.transparentColor = from.transparentColor;
    to.transformedVector = from.transformedVector;
    to.imageType = from.imageType;
    to.vectorSource = from.vectorSource;
    to.sourceX = from.sourceX;
    to.sourceY = from.sourceY;
    to.sourceWidthPart = from.sourceWidthPart;
    to.sourceHeightPart = from.sourceHeightPart;
    to.hardware = from.hardware;
    to.hardwarePlanes = from.hardwarePlanes;
    if (from.bitmap && !(to.bitmap = copyBitmap(*from.bitmap))) return ERR_MEM;
    if (from.mask && !(to.mask = copyMask(*from.mask))) return ERR_MEM;
    if (from.alpha && !(to.alpha = copyAlpha(*from.alpha))) return ERR_MEM;
    return 0;
}

// Sets the size fields only once the bitmap exists, so a failed allocation leaves them as they
// were.
int32_t makeBrush(Brush& brush, int32_t width, int32_t height) {
    brush.bitmap = AllocBitmap(width, height);
    if (!brush.bitmap) return ERR_MEM;
    brush.width = brush.sourceWidth = brush.sourceWidthPart = width;
    brush.height = brush.sourceHeightPart = height;
    return 0;
}

namespace {

int32_t copyPlaneSet(const PlaneSet& from, PlaneSet& to) {
    to.width = from.width;
    to.height = from.height;
    if (from.bitmap && !(to.bitmap = copyBitmap(*from.bitmap))) return ERR_MEM;
    if (from.mask && !(to.mask = copyMask(*from.mask))) return ERR_MEM;
    if (from.alpha && !(to.alpha = copyAlpha(*from.alpha))) return ERR_MEM;
    return 0;
}

// Comparing the bitmap pointers is enough for sets that share all their planes. Two sets without a
// bitmap also count as the same.
bool sameSet(const PlaneSet& a, const PlaneSet& b) { return a.bitmap == b.bitmap; }

}  // namespace

int32_t detachForLayers(Brush& brush) {
    if (!gHooks.layersShow || !gHooks.layersShow(fw::OT_BRUSH, &brush.header)) return 0;
    auto copy = std::make_unique<Brush>();
    // All copying comes before the layers are touched, so on an error they still show the original
    // record.
    if (int32_t err = copyBrushPlanes(brush, *copy)) return err;
    copy->header.type = fw::OT_BRUSH;
    copy->header.handle = copy.get();
    copy->detached = true;
    // Ownership passes to the layer code here, which later returns the copy through
    // releaseDetached. Without the hook release() is not called and the unique_ptr frees the copy.
    if (gHooks.retargetLayers) gHooks.retargetLayers(fw::OT_BRUSH, &brush.header, &copy.release()->header);
    return 0;
}

int32_t detachForLayers(BGPic& bgpic) {
    if (!gHooks.layersShow || !gHooks.layersShow(fw::OT_BGPIC, &bgpic.header)) return 0;
    auto copy = std::make_unique<BGPic>();
    if (int32_t err = copyPlaneSet(bgpic.source, copy->source)) return err;
    copy->logical = copy->current = copy->source;
    if (!sameSet(bgpic.logical, bgpic.source) && copyPlaneSet(bgpic.logical, copy->logical)) return ERR_MEM;
    if (!sameSet(bgpic.current, bgpic.logical) && copyPlaneSet(bgpic.current, copy->current)) return ERR_MEM;
    copy->sourceWidth = bgpic.sourceWidth;
    copy->transparentColor = bgpic.transparentColor;
    copy->palette = bgpic.palette;
    copy->fill = bgpic.fill;
    copy->imageType = bgpic.imageType;
    copy->header.type = fw::OT_BGPIC;
    copy->header.handle = copy.get();
    copy->detached = true;
    if (gHooks.retargetLayers) gHooks.retargetLayers(fw::OT_BGPIC, &bgpic.header, &copy.release()->header);
    return 0;
}

namespace {

// The record leaves its list and loses its object data in either case; inUse decides only whether
// the memory goes too. Callers must work out inUse first, and L may be null, in which case the
// object data is left alone.
template <typename Record>
void freeOrDetach(vm::VmState* L, fw::ObjectList& list, Record* record, int32_t type, bool inUse) {
    fw::unlinkObject(list, &record->header);
    if (L) fw::freeObjectData(L, record->header.objectData);
    if (!inUse) {
        // Listeners are told before the delete, while the pointer is still valid. A detached BGPic
        // is still in use, so its notice waits for releaseDetached.
        if constexpr (std::is_same_v<Record, BGPic>)
            tellBGPicGone(record);
        delete record;
        return;
    }
    // The user frees it through releaseDetached when it lets go.
    record->header.id = 0;
    record->header.handle = record;
    record->header.next = nullptr;
    record->detached = true;
    // Source and target are the same record: the layers keep it but can take over its new
    // identity, so this must follow the changes to the header.
    if (gHooks.retargetLayers) gHooks.retargetLayers(type, &record->header, &record->header);
}

}  // namespace

void freeBrush(vm::VmState* L, Brush* brush) {
    bool inUse = gHooks.layersShow && gHooks.layersShow(fw::OT_BRUSH, &brush->header);
    freeOrDetach(L, brushList(), brush, fw::OT_BRUSH, inUse);
}

// Unlike a brush, a BGPic can also be held by a display. Either use is enough to detach it instead
// of deleting it.
void freeBGPic(vm::VmState* L, BGPic* bgpic) {
    bool inUse = (gHooks.layersShow && gHooks.layersShow(fw::OT_BGPIC, &bgpic->header)) ||
                 (gHooks.displayShows && gHooks.displayShows(bgpic));
    freeOrDetach(L, bgpicList(), bgpic, fw::OT_BGPIC, inUse);
}

// No unlinking is needed, as a detached record is in no list: it was either unlinked by
// freeOrDetach or created as a private copy.
void releaseDetached(Brush* brush) { delete brush; }
void releaseDetached(BGPic* bgpic) {
    tellBGPicGone(bgpic);
    delete bgpic;
}

// Each call unlinks the head even if the brush is only detached, so the loop ends. Brushes still
// shown by layers outlive it.
void freeAllBrushes(vm::VmState* L) {
    while (fw::ObjectHeader* head = brushList().head) freeBrush(L, reinterpret_cast<Brush*>(head));
}

void freeAllBGPics(vm::VmState* L) {
    while (fw::ObjectHeader* head = bgpicList().head) freeBGPic(L, reinterpret_cast<BGPic*>(head));
}

// The old record is freed first so that the identifier is not in the list twice. With a nil id
// there is nothing to replace. The list owns the brush after release().
void linkBrush(vm::VmState* L, std::unique_ptr<Brush> brush, fw::ObjectIdArg id) {
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(brushList(), id.id)) freeBrush(L, reinterpret_cast<Brush*>(old));
    fw::linkNewObject(brushList(), &brush.release()->header, fw::OT_BRUSH, id);
}

void linkBGPic(vm::VmState* L, std::unique_ptr<BGPic> bgpic, fw::ObjectIdArg id) {
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(bgpicList(), id.id)) freeBGPic(L, reinterpret_cast<BGPic*>(old));
    fw::linkNewObject(bgpicList(), &bgpic.release()->header, fw::OT_BGPIC, id);
}

void fillBitmap(Bitmap& bitmap, uint32_t rgb) {
    uint32_t pixel = ColorToPixel(bitmap.format, rgb & 0xFFFFFF);
    int bpp = bitmap.bytesPerPixel;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = bitmap.row(y);
        for (int32_t x = 0; x < bitmap.width; ++x) storePixel(row + x * bpp, bpp, pixel);
    }
}

// The loop only clears bits, so it relies on AllocMask with false returning a mask whose bits are
// all set.
std::unique_ptr<Mask> maskFromColor(const Bitmap& bitmap, uint32_t rgb) {
    auto mask = AllocMask(bitmap.width, bitmap.height, false);
    if (!mask) return nullptr;
    // Compare in the bitmap's own format: 15- and 16-bit formats then match
    // every colour that differs only in the dropped low bits; the A byte of
    // 32-bit formats takes no part.
    uint32_t key = ColorToPixel(bitmap.format, rgb & 0xFFFFFF);
    uint32_t care = bitmap.bytesPerPixel == 4 ? ColorToPixel(bitmap.format, 0xFFFFFF) : 0xFFFFFFFF;
    int bpp = bitmap.bytesPerPixel;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* row = bitmap.row(y);
        // XOR leaves the differing bits and care drops those that do not count: in ARGB32,
        // 0xFF123456 against the key 0x123456 leaves 0xFF000000, which care reduces to 0, a match.
        for (int32_t x = 0; x < bitmap.width; ++x)
            if (((loadPixel(row + x * bpp, bpp) ^ key) & care) == 0) mask->setBit(x, y, false);
    }
    return mask;
}

// The alpha channel goes first because a brush must not have both a mask and an alpha channel.
int32_t setBrushTransparency(Brush& brush, uint32_t rgb) {
    brush.alpha.reset();
    brush.transparentColor = rgb;
    // This value is wider than 24 bits, so it cannot be mistaken for a real colour such as white,
    // 0xFFFFFF. It stands for no transparent colour.
    if (rgb == 0xFFFFFFFF) {
        brush.mask.reset();
        return 0;
    }
    auto mask = maskFromColor(*brush.bitmap, rgb);
    if (!mask) return ERR_MEM;
    brush.mask = std::move(mask);
    return 0;
}

// Converts between the two kinds of transparency, and does nothing if the brush already has the
// wanted one. The new plane is complete before the old one is dropped, so ERR_MEM leaves the brush
// unchanged.
int32_t changeBrushTransparency(Brush& brush, int32_t type) {
    if (type == kTypeNone) {
        brush.mask.reset();
        brush.alpha.reset();
        return 0;
    }
    if (type == kTypeMask) {
        if (brush.mask) return 0;
        auto mask = AllocMask(brush.width, brush.height, false);
        if (!mask) return ERR_MEM;
        // An alpha of 254 already becomes invisible, so going to a mask and back leaves just 0 and
        // 255. Without an alpha channel the mask stays as allocated.
        if (brush.alpha)  // only fully opaque pixels stay visible
            for (int32_t y = 0; y < brush.height; ++y)
                for (int32_t x = 0; x < brush.width; ++x) mask->setBit(x, y, brush.alpha->row(y)[x] == 255);
        brush.mask = std::move(mask);
        brush.alpha.reset();
        return 0;
    }
    if (type == kTypeAlphaChannel) {
        if (brush.alpha) return 0;
        auto alpha = AllocAlphaChannel(brush.width, brush.height, false);
        if (!alpha) return ERR_MEM;
        if (brush.mask)
            for (int32_t y = 0; y < brush.height; ++y)
                for (int32_t x = 0; x < brush.width; ++x) alpha->row(y)[x] = brush.mask->bit(x, y) ? 255 : 0;
        brush.alpha = std::move(alpha);
        brush.mask.reset();
        return 0;
    }
    return ERR_WRONGUSAGE;
}

// Flips whole bytes, including spare bits past the width, which do not stand for pixels.
void invertMask(Mask& mask) {
    for (int32_t y = 0; y < mask.height; ++y) {
        uint8_t* row = mask.row(y);
        for (int32_t i = 0; i < mask.bytesPerRow; ++i) row[i] = static_cast<uint8_t>(~row[i]);
    }
}

void invertAlpha(AlphaChannel& alpha) {
    for (int32_t y = 0; y < alpha.height; ++y) {
        uint8_t* row = alpha.row(y);
        for (int32_t x = 0; x < alpha.width; ++x) row[x] = static_cast<uint8_t>(255 - row[x]);
    }
}

// The coordinates are not checked, so the caller must keep them inside the bitmap.
uint32_t readPixelColor(const Bitmap& bitmap, int32_t x, int32_t y) {
    return PixelToColor(bitmap.format, loadPixel(bitmap.row(y) + x * bitmap.bytesPerPixel, bitmap.bytesPerPixel)) & 0xFFFFFF;
}

void writePixelColor(Bitmap& bitmap, int32_t x, int32_t y, uint32_t rgb) {
    storePixel(bitmap.row(y) + x * bitmap.bytesPerPixel, bitmap.bytesPerPixel, ColorToPixel(bitmap.format, rgb & 0xFFFFFF));
}

void tileTexture(Bitmap& target, const Bitmap& texture, int32_t x, int32_t y) {
    int32_t tw = texture.width, th = texture.height;
    // The remainder of a negative number is negative in C++, so tw is added before a second
    // remainder: x = −3 with tw = 8 gives −3, then 5. The texture must not have a zero width or
    // height.
    int32_t ox = ((x % tw) + tw) % tw, oy = ((y % th) + th) % th;
    int bpp = target.bytesPerPixel;
    bool same = target.format == texture.format;
    for (int32_t j = 0; j < target.height; ++j) {
        const uint8_t* src = texture.row((j + oy) % th);
        uint8_t* dst = target.row(j);
        int32_t sx = ox;
        for (int32_t i = 0; i < target.width; ++i) {
            uint32_t p = loadPixel(src + sx * texture.bytesPerPixel, texture.bytesPerPixel);
            // Equal formats copy the stored pixel unchanged, while others go through 24-bit colour
            // and lose whatever lies above it.
            if (!same) p = ColorToPixel(target.format, PixelToColor(texture.format, p) & 0xFFFFFF);
            storePixel(dst + i * bpp, bpp, p);
            if (++sx == tw) sx = 0;
        }
    }
}

std::unique_ptr<Bitmap> scaleBitmapNearest(const Bitmap& src, int32_t width, int32_t height) {
    auto out = AllocBitmap(width, height, src.format);
    if (!out) return nullptr;
    int bpp = src.bytesPerPixel;
    for (int32_t y = 0; y < height; ++y) {
        // Rounding down keeps the index below src.height for every y: 3 rows scaled to 6 are read
        // as 0, 0, 1, 1, 2, 2. The 64-bit product avoids overflow on large sizes, and columns work
        // the same way.
        const uint8_t* s = src.row(static_cast<int32_t>(int64_t{y} * src.height / height));
        uint8_t* d = out->row(y);
        for (int32_t x = 0; x < width; ++x)
            std::memcpy(d + x * bpp, s + (int64_t{x} * src.width / width) * bpp, static_cast<size_t>(bpp));
    }
    return out;
}

}  // namespace gfx
