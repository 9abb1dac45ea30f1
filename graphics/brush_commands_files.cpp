// Brush commands on picture files: LoadBrush, SaveBrush, and IsPicture of
// the graphics library.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/picture.h"
#include "graphics/picture_save.h"
#include "graphics/scale.h"
#include "io/stream.h"
#include "platform/backend.h"

namespace gfx {
namespace {

// The defaults double as "not given" marks: 0xFFFFFFFF for transparency, -1 for globalAlpha, and
// -1 for width and height, which cutPart reads as "up to the picture's edge".
struct LoadBrushOptions {
    uint32_t transparency = 0xFFFFFFFF;
    bool loadAlpha = false;
    int32_t globalAlpha = -1;
    bool hasPart = false;
    int32_t x = 0, y = 0, width = -1, height = -1;
    int32_t scaleWidth = 0, scaleHeight = 0;  // 0: as loaded; negative: percent
    bool smoothScale = false;
    std::string cache, cachedLoad;  // names of shared decodes
};

// A marker, not a size: a side of exactly 100000 pixels cannot be asked for.
constexpr int32_t kKeepAspect = 100000;

// The third argument may be missing, nil, a plain transparency colour or a table. The plain colour
// returns early, leaving the other options at their defaults.
void readLoadOptions(VmState* L, LoadBrushOptions& o) {
    if (!fw::hasArg(L, 3) || vm::vmType(L, 3) == vm::VT_NIL) return;
    if (vm::vmType(L, 3) != vm::VT_TABLE) {
        o.transparency = static_cast<uint32_t>(fw::checkInteger(L, 3));
        return;
    }
    int32_t v = 0;
    // Read through a signed variable because the option is unsigned. A script value of -1 turns
    // into 0xFFFFFFFF and so means no transparent colour.
    if (fw::getIntField(L, 3, "transparency", v)) o.transparency = static_cast<uint32_t>(v);
    fw::getBoolField(L, 3, "loadalpha", o.loadAlpha);
    fw::getIntField(L, 3, "globalalpha", o.globalAlpha);
    // Unlike ||, the |= form runs its right side every time, so each field is read even when an
    // earlier one was present.
    o.hasPart |= fw::getIntField(L, 3, "x", o.x);
    o.hasPart |= fw::getIntField(L, 3, "y", o.y);
    o.hasPart |= fw::getIntField(L, 3, "width", o.width);
    o.hasPart |= fw::getIntField(L, 3, "height", o.height);
    fw::getIntOrPercentField(L, 3, "scalewidth", true, o.scaleWidth);
    fw::getIntOrPercentField(L, 3, "scaleheight", true, o.scaleHeight);
    fw::getBoolField(L, 3, "smoothscale", o.smoothScale);
    // This build has no display memory: "hardware" loads an ordinary brush.
    // "cachealpha" asks the caching load to keep an alpha channel it does
    // not want itself; a cached picture serves only loads that ask for the
    // alpha channel as it did, so such a later load decodes the file again.
    fw::getStringField(L, 3, "cache", false, o.cache);
    fw::getStringField(L, 3, "cachedload", false, o.cachedLoad);
}

// A scale size: a number of pixels, -n for n percent of the loaded size, or
// KEEPASPRAT for the side that follows the other one's ratio.
int32_t scaledSide(int32_t value, int32_t loaded) {
    if (value == 0) return loaded;
    // For -50 and a loaded side of 200 this gives 200 * 50 / 100 = 100. The 64-bit product cannot
    // overflow, and fractions are cut off: 33 percent of 10 is 3.
    if (value < 0) return static_cast<int32_t>(int64_t{loaded} * -int64_t{value} / 100);
    return value;
}

// Scales the loaded planes through the graphics scaler.
int32_t scaleLoaded(Brush& brush, const LoadBrushOptions& o) {
    if (o.scaleWidth == 0 && o.scaleHeight == 0) return 0;
    // With both sides following each other there is no size to start from.
    if (o.scaleWidth == kKeepAspect && o.scaleHeight == kKeepAspect) return ERR_WRONGUSAGE;
    // The fixed side is worked out first, the following side from it. A 200 x 100 brush with width
    // 50 and a following height gets 100 * 50 / 200 = 25. A side left at 0 keeps its loaded size,
    // even when the other changes.
    int32_t w = o.scaleWidth == kKeepAspect ? 0 : scaledSide(o.scaleWidth, brush.width);
    int32_t h = o.scaleHeight == kKeepAspect ? 0 : scaledSide(o.scaleHeight, brush.height);
    if (o.scaleWidth == kKeepAspect) w = static_cast<int32_t>(int64_t{brush.width} * h / brush.height);
    if (o.scaleHeight == kKeepAspect) h = static_cast<int32_t>(int64_t{brush.height} * w / brush.width);
    // Rounding down can reach zero: 1000 x 2 scaled to width 100 gives a height of 2 * 100 / 1000
    // = 0.
    if (w < 1 || h < 1) return ERR_BADDIMENSIONS;
    if (w == brush.width && h == brush.height) return 0;
    ResultPlanes scaled;
    // The new planes go to a separate holder and replace the old ones only on success. All planes
    // and both sizes then change together, so they keep matching.
    if (int32_t err = scalePlanes({brush.bitmap.get(), brush.mask.get(), brush.alpha.get()}, w, h, o.smoothScale, scaled))
        return err;
    brush.bitmap = std::move(scaled.bitmap);
    brush.mask = std::move(scaled.mask);
    brush.alpha = std::move(scaled.alpha);
    brush.width = w;
    brush.height = h;
    return 0;
}

// Loader failures name the file.
[[noreturn]] void raiseLoadError(VmState* L, int32_t err, const std::string& file) {
    // Running out of memory says nothing about the file, so that error goes without its name.
    if (err == ERR_MEM) fw::raiseError(L, err);
    fw::raiseErrorText(L, err, file);
}

// The part (x, y, width, height) of the picture as a private brush, or the
// whole picture.
int32_t cutPart(Picture& picture, const LoadBrushOptions& o, Brush& brush) {
    // When the part is the whole picture, its planes are moved out and the picture is left without
    // them. Anything that still needs the picture, such as caching, has to come first.
    int32_t pw = picture.bitmap->width, ph = picture.bitmap->height;
    if (o.x < 0 || o.y < 0) return ERR_NEGCOORDS;
    if (o.x >= pw || o.y >= ph) return ERR_COORDSRANGE;
    // 0 is "the picture's": the declarations of preloaded brushes pass it.
    int32_t w = o.width <= 0 ? pw - o.x : std::min(o.width, pw - o.x);
    int32_t h = o.height <= 0 ? ph - o.y : std::min(o.height, ph - o.y);
    if (w < 1 || h < 1) return ERR_BADDIMENSIONS;
    // Records where the part lay in the picture; later scaling changes width and height but not
    // these fields.
    brush.sourceX = o.x;
    brush.sourceY = o.y;
    brush.width = brush.sourceWidthPart = w;
    brush.height = brush.sourceHeightPart = h;
    brush.sourceWidth = picture.sourceWidth;
    // Both sizes can match only if x and y are 0, since the part is limited to what lies right of
    // and below them.
    if (w == pw && h == ph) {
        brush.bitmap = std::move(picture.bitmap);
        brush.alpha = std::move(picture.alpha);
        brush.mask = std::move(picture.mask);
        return 0;
    }
    // Allocated in the picture's format, so that pixels can be copied as raw bytes.
    auto bitmap = AllocBitmap(w, h, picture.bitmap->format);
    if (!bitmap) return ERR_MEM;
    int bpp = bitmap->bytesPerPixel;
    // Copied row by row because rows of the two bitmaps start at different distances when their
    // widths differ.
    for (int32_t y = 0; y < h; ++y) std::memcpy(bitmap->row(y), picture.bitmap->row(o.y + y) + o.x * bpp, static_cast<size_t>(w) * bpp);
    brush.bitmap = std::move(bitmap);
    if (picture.alpha) {
        auto alpha = AllocAlphaChannel(w, h, true);
        if (!alpha) return ERR_MEM;
        // The alpha channel has one byte per pixel, so x is the byte offset without a factor.
        for (int32_t y = 0; y < h; ++y) std::memcpy(alpha->row(y), picture.alpha->row(o.y + y) + o.x, static_cast<size_t>(w));
        brush.alpha = std::move(alpha);
    }
    if (picture.mask) {
        auto mask = AllocMask(w, h, true);
        if (!mask) return ERR_MEM;
        // Mask pixels are reached one bit at a time, as the part may start at any x.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) mask->setBit(x, y, picture.mask->bit(o.x + x, o.y + y));
        brush.mask = std::move(mask);
    }
    return 0;
}

// Values outside 0 to 255 are clamped. Without an alpha channel every pixel gets the value itself;
// an existing channel is scaled by it, so 128 with a global 128 becomes 128 * 128 / 255 = 64.
int32_t applyGlobalAlpha(Brush& brush, int32_t globalAlpha) {
    uint32_t g = static_cast<uint32_t>(std::clamp(globalAlpha, 0, 255));
    if (!brush.alpha) {
        brush.alpha = AllocAlphaChannel(brush.width, brush.height, true);
        if (!brush.alpha) return ERR_MEM;
        for (int32_t y = 0; y < brush.height; ++y) std::memset(brush.alpha->row(y), static_cast<int>(g), static_cast<size_t>(brush.width));
        return 0;
    }
    for (int32_t y = 0; y < brush.height; ++y) {
        uint8_t* row = brush.alpha->row(y);
        for (int32_t x = 0; x < brush.width; ++x) row[x] = static_cast<uint8_t>(row[x] * g / 255);
    }
    return 0;
}

}  // namespace

int cmdLoadBrush(VmState* L) {
    fw::checkArgCount(L, 2, 5);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string file = fw::checkString(L, 2);
    LoadBrushOptions o;
    readLoadOptions(L, o);
    // A transparent colour makes a mask, which would clash with the alpha channel the other two
    // options ask for.
    if (o.transparency != 0xFFFFFFFF && (o.loadAlpha || o.globalAlpha != -1)) return ERR_MASKNALPHA;
    checkBrushReplaceable(L, id);
    Picture picture;
    // A cache hit skips the file altogether; a miss loads it as if cachedload had not been given.
    if (o.cachedLoad.empty() || !takeCachedPicture(o.cachedLoad, o.loadAlpha, picture)) {
        if (int32_t err = loadPictureFile(file, o.loadAlpha, picture)) raiseLoadError(L, err, file);
        // Must run before cutPart, which can move the planes out of the picture.
        if (!o.cache.empty() && !cachePicture(o.cache, o.loadAlpha, picture)) return ERR_MEM;
    }
    auto brush = std::unique_ptr<Brush>(new (std::nothrow) Brush);
    if (!brush) return ERR_MEM;
    if (int32_t err = cutPart(picture, o, *brush)) return err;
    if (int32_t err = scaleLoaded(*brush, o)) return err;
    if (o.globalAlpha != -1) {
        // A mask is turned into an alpha channel first, so that its transparent areas take part in
        // the scaling by the global value.
        if (brush->mask && !brush->alpha && changeBrushTransparency(*brush, kTypeAlphaChannel)) return ERR_MEM;
        if (int32_t err = applyGlobalAlpha(*brush, o.globalAlpha)) return err;
    }
    // The script's colour wins over the one found in the picture.
    uint32_t transparent = o.transparency != 0xFFFFFFFF ? o.transparency : picture.transparentColor;
    // Skipped once there is an alpha channel, including one made by globalalpha. The mask is built
    // from the cut and scaled bitmap, so it has the brush's final size, and it replaces a mask
    // that came with the picture.
    if (transparent != 0xFFFFFFFF && !brush->alpha) {
        brush->mask = maskFromColor(*brush->bitmap, transparent);
        if (!brush->mask) return ERR_MEM;
        brush->transparentColor = transparent;
    }
    return finishNewBrush(L, std::move(brush), id);
}

int cmdSaveBrush(VmState* L) {
    fw::checkArgCount(L, 2, 5);
    Brush& brush = checkBrush(L, 1);
    if (brush.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    std::string file = fw::checkString(L, 2);
    SaveImage image;
    // The image only borrows the planes; the brush keeps owning them during the save.
    image.bitmap = brush.bitmap.get();
    image.mask = brush.mask.get();
    image.alpha = brush.alpha.get();
    // The default -1 becomes 0xFFFFFFFF.
    image.transparentColor = static_cast<uint32_t>(fw::optInteger(L, 3, -1));
    int32_t format = fw::optInteger(L, 4, IMGFMT_BMP);
    if (fw::hasArg(L, 5) && vm::vmType(L, 5) != vm::VT_NIL) {
        fw::checkTable(L, 5);
        fw::getIntField(L, 5, "quality", image.quality);
        fw::getIntField(L, 5, "colors", image.colors);
        fw::getBoolField(L, 5, "dither", image.dither);
    }
    // The range test needs IMGFMT_BMP and IMGFMT_ILBM to stay the lowest and highest format
    // numbers.
    if (format < IMGFMT_BMP || format > IMGFMT_ILBM || image.quality < 0 || image.quality > 100 || image.colors < 2 ||
        image.colors > 256)
        return ERR_WRONGUSAGE;
    int32_t err = savePictureFile(file, format, image);
    // Only a write failure names the file; other codes, and 0 for success, go back as they are.
    if (err == ERR_WRITEFILE) fw::raiseErrorText(L, err, file);
    return err;
}

// GrabDesktop(id [, options]): a brush from the screen's top-left `width` x
// `height` pixels (default the whole screen). The player knows one screen,
// so `pubscreen` names it whatever it says.
int cmdGrabDesktop(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t width = 0, height = 0;
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) != vm::VT_NIL) {
        fw::checkTable(L, 2);
        fw::getIntField(L, 2, "width", width);
        fw::getIntField(L, 2, "height", height);
        std::string screen;
        fw::getStringField(L, 2, "pubscreen", false, screen);
    }
    platform::GrabbedPixels grab;
    if (!platform::activeBackend().window().grabScreen(grab)) return ERR_SCREEN;
    // 0 stands for the full side of the screen, known only after the grab.
    if (width == 0) width = grab.width;
    if (height == 0) height = grab.height;
    // A size beyond the screen is refused, not shortened. The pixel count is compared too, because
    // the loop below reads the buffer without further tests.
    if (width < 1 || height < 1 || width > grab.width || height > grab.height ||
        grab.pixels.size() < static_cast<size_t>(grab.width) * static_cast<size_t>(grab.height))
        return ERR_WRONGUSAGE;
    checkBrushReplaceable(L, id);
    auto brush = std::unique_ptr<Brush>(new (std::nothrow) Brush);
    if (!brush) return ERR_MEM;
    if (int32_t err = makeBrush(*brush, width, height)) return err;
    Bitmap& b = *brush->bitmap;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are spaced by the screen's width, not the brush's: on a screen 1920 wide, row 2
        // starts at pixel 3840 even for a brush 320 wide.
        const uint32_t* from = grab.pixels.data() + static_cast<size_t>(y) * grab.width;
        for (int32_t x = 0; x < width; ++x)
            storePixel(b.row(y) + static_cast<size_t>(x) * b.bytesPerPixel, b.bytesPerPixel, ColorToPixel(b.format, from[x] & 0xFFFFFF));
    }
    return finishNewBrush(L, std::move(brush), id);
}

int cmdIsPicture(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string file = fw::checkString(L, 1);
    // Only the first 1024 bytes are examined, so the picture is not decoded.
    uint8_t head[1024];
    size_t got = 0;
    if (io::StreamPtr stream{io::openStream(file, io::StreamMode::Read)}) {
        int64_t n = io::readStream(stream.get(), head, sizeof head);
        // A failed read counts as zero bytes. Like a file that cannot be opened, it raises no
        // error here.
        got = n > 0 ? static_cast<size_t>(n) : 0;
    }
    PictureInfo info;
    // TIFF is recognised but still reported as not readable.
    bool readable = identifyPicture(head, got, info) && info.format != PICFMT_TIFF;
    vm::vmPushBoolean(L, readable);
    vm::vmNewTable(L);
    // The table always has the same fields, with zeros for a file that is not readable.
    fw::setIntField(L, "width", readable ? info.width : 0);
    fw::setIntField(L, "height", readable ? info.height : 0);
    fw::setIntField(L, "alpha", readable && info.alpha);
    fw::setIntField(L, "vector", 0);
    return 2;
}

}  // namespace gfx
