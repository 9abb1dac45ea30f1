// Brush and BGPic records: their lists, lookup, the modification guard,
// freeing with detach, copy-on-write for layers, and the plane operations
// that know no VM.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/objects.h"
#include "graphics/bitmap.h"
#include "graphics/draw_state.h"
#include "graphics/gradient.h"

namespace gfx {

constexpr int32_t IMAGETYPE_RASTER = 0, IMAGETYPE_VECTOR = 1;
constexpr int32_t kTypeMask = 28, kTypeAlphaChannel = 30, kTypeNone = -1;

// A brush's planes are shared pointers so that a link (GetBrushLink) and
// its source draw into the same pixels. Invariant: never both a mask and an
// alpha channel; every present plane has the brush's width and height.
struct Brush {
    fw::ObjectHeader header;  // first: the registry sees every record as a header
    std::shared_ptr<void> vectorSource;  // vector pictures only (none is loaded yet)
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Mask> mask;
    std::shared_ptr<AlphaChannel> alpha;
    int32_t width = 0, height = 0, sourceWidth = 0;
    int32_t lockCount = 0;
    bool detached = false;
    uint32_t transparentColor = 0xFFFFFFFF;
    bool transformedVector = false;
    int32_t imageType = IMAGETYPE_RASTER;
    int32_t sourceX = 0, sourceY = 0, sourceWidthPart = 0, sourceHeightPart = 0;
    bool hardware = false;       // this build has no display memory: always false
    int32_t hardwarePlanes = 0;  // 1 mask, 2 alpha channel
};

// One set of BGPic planes with its size.
struct PlaneSet {
    std::shared_ptr<Bitmap> bitmap;
    std::shared_ptr<Mask> mask;
    std::shared_ptr<AlphaChannel> alpha;
    int32_t width = 0, height = 0;
};


// How the transparent parts were filled and how the picture was made, kept
// to make it again at another size.
struct FillDescription {
    int32_t style = FILLNONE;
    uint32_t color = 0;
    Gradient gradient;
    std::shared_ptr<Bitmap> texture;  // a copy of the texture's colour plane
    int32_t textureX = 0, textureY = 0;
};

// After creation the three sets hold the same planes; ScaleBGPic gives the
// current and logical sets their own, rebuilt from the source set.
struct BGPic {
    fw::ObjectHeader header;
    std::shared_ptr<void> vectorSource;
    PlaneSet current, logical, source;
    int32_t sourceWidth = 0;
    uint32_t transparentColor = 0xFFFFFFFF;
    std::vector<uint32_t> palette;
    int32_t lockCount = 0;
    bool detached = false;
    FillDescription fill;
    int32_t imageType = IMAGETYPE_RASTER;
    bool modified = false;  // drawn into since it was selected
};

fw::ObjectList& brushList();
fw::ObjectList& bgpicList();

// Lookup skips detached records (they have id 0 and their own handle, which
// no script holds).
Brush* findBrush(fw::ObjectRef ref);
BGPic* findBGPic(fw::ObjectRef ref);

// Answers from the display and layer code, which sits above graphics; a
// null hook means no layer or display uses anything.
struct ObjectUseHooks {
    // Whether a layer on any BGPic shows the record (type 3 or 1).
    bool (*layersShow)(int32_t type, const fw::ObjectHeader* record) = nullptr;
    // Points every layer that shows `from` at the detached copy `to`.
    void (*retargetLayers)(int32_t type, const fw::ObjectHeader* from, fw::ObjectHeader* to) = nullptr;
    // Whether a display shows the BGPic.
    bool (*displayShows)(const BGPic* bgpic) = nullptr;
    // The current display's size, for BGPics that default to it.
    bool (*displaySize)(int32_t& width, int32_t& height) = nullptr;
    // A BGPic record is about to be deleted: its layer list and its buttons
    // go with it, so several subsystems listen (addBGPicGoneListener); the
    // notice may come without a VM. Unused slots are null.
    std::array<void (*)(const BGPic* bgpic), 4> bgpicGone{};
};
void setObjectUseHooks(const ObjectUseHooks& hooks);
const ObjectUseHooks& objectUseHooks();
// Adds a listener to bgpicGone; a listener already there is not added twice.
void addBGPicGoneListener(void (*listener)(const BGPic* bgpic));

// Copy-on-write before a change: layers showing the record get a detached
// duplicate and keep showing the old picture. ERR_MEM when the copy fails.
int32_t detachForLayers(Brush& brush);
int32_t detachForLayers(BGPic& bgpic);

// Frees the record, or detaches it (id 0, own handle, detached flag) while
// a layer or display still uses it; a detached record is freed by its user
// through releaseDetached.
void freeBrush(vm::VmState* L, Brush* brush);
void freeBGPic(vm::VmState* L, BGPic* bgpic);
void releaseDetached(Brush* brush);
void releaseDetached(BGPic* bgpic);
void freeAllBrushes(vm::VmState* L);
void freeAllBGPics(vm::VmState* L);

// Links a new record under the identifier, freeing an existing one first.
void linkBrush(vm::VmState* L, std::unique_ptr<Brush> brush, fw::ObjectIdArg id);
void linkBGPic(vm::VmState* L, std::unique_ptr<BGPic> bgpic, fw::ObjectIdArg id);

// Engine operations; each returns 0 or an error code.
std::unique_ptr<Bitmap> copyBitmap(const Bitmap& bitmap);
std::unique_ptr<AlphaChannel> copyAlpha(const AlphaChannel& alpha);
int32_t copyBrushPlanes(const Brush& from, Brush& to);  // private copies of every plane
int32_t makeBrush(Brush& brush, int32_t width, int32_t height);
void fillBitmap(Bitmap& bitmap, uint32_t rgb);
// Mask bits clear where the pixel equals the colour in the bitmap's format.
std::unique_ptr<Mask> maskFromColor(const Bitmap& bitmap, uint32_t rgb);
int32_t setBrushTransparency(Brush& brush, uint32_t rgb);
int32_t changeBrushTransparency(Brush& brush, int32_t type);
void invertMask(Mask& mask);
void invertAlpha(AlphaChannel& alpha);
uint32_t readPixelColor(const Bitmap& bitmap, int32_t x, int32_t y);
void writePixelColor(Bitmap& bitmap, int32_t x, int32_t y, uint32_t rgb);
// Tiles target with the texture's colour plane, offset (x, y) wrapping both ways.
void tileTexture(Bitmap& target, const Bitmap& texture, int32_t x, int32_t y);
// Nearest-neighbour copy of src at another size (for BGPic rebuilds).
std::unique_ptr<Bitmap> scaleBitmapNearest(const Bitmap& src, int32_t width, int32_t height);

}  // namespace gfx
