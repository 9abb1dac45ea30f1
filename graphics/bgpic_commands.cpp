// BGPic commands: creation from colours, files, gradients and textures,
// copies, freeing, rescaling, and selection as output device.
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/output_select.h"
#include "graphics/picture.h"
#include "graphics/scale.h"

namespace gfx {
namespace {

// Implements the BGPic commands. A creating command reads its arguments, checks that the
// identifier may be replaced, builds the pixel planes and hands the finished picture to
// finishNewBGPic; until then a unique_ptr owns it. A picture carries three plane sets: source
// holds the loaded or drawn pixels, while logical and current are what scaling replaces, so
// repeated scaling starts again from the source pixels. Errors leave a command either as its
// returned code or through the raise functions.
std::unique_ptr<BGPic> newBGPic(VmState* L) {
    auto bgpic = std::unique_ptr<BGPic>(new (std::nothrow) BGPic);
    if (!bgpic) fw::raiseError(L, ERR_MEM);
    return bgpic;
}

// All three sets start as the same planes.
void setPlanes(BGPic& bgpic, std::shared_ptr<Bitmap> bitmap, std::shared_ptr<Mask> mask, std::shared_ptr<AlphaChannel> alpha) {
    // The size is read before bitmap is moved into the set; bitmap must not be null.
    int32_t w = bitmap->width, h = bitmap->height;
    bgpic.source = PlaneSet{std::move(bitmap), std::move(mask), std::move(alpha), w, h};
    // The sets share their planes through shared_ptr. cmdCopyBGPic relies on this when it compares
    // bitmap pointers to tell whether a picture was rescaled.
    bgpic.logical = bgpic.current = bgpic.source;
    bgpic.sourceWidth = w;
}

void raiseIf(VmState* L, int32_t err) {
    if (err) fw::raiseError(L, err);
}

void displaySize(int32_t& width, int32_t& height) {
    // Both stay 0 when no hook is installed. Callers reject sizes below 1, so a missing display
    // ends in ERR_BADDIMENSIONS unless the script supplies the size itself.
    width = height = 0;
    if (objectUseHooks().displaySize) objectUseHooks().displaySize(width, height);
}

// Paints the fill into a bitmap of the picture's size.
int32_t renderFill(const FillDescription& fill, Bitmap& target) {
    switch (fill.style) {
    case FILLCOLOR: fillBitmap(target, fill.color); return 0;
    case FILLGRADIENT: return drawGradient(target, 0, 0, target.width, target.height, fill.gradient);
    case FILLTEXTURE: tileTexture(target, *fill.texture, fill.textureX, fill.textureY); return 0;
    default: return 0;
    }
}

// Transparent pixels (mask bit clear, alpha 0) take the fill's pixels.
int32_t fillTransparent(BGPic& bgpic) {
    PlaneSet& set = bgpic.source;
    if (bgpic.fill.style == FILLNONE || (!set.mask && !set.alpha)) return 0;
    // The fill is drawn at full size and in the picture's own pixel format, so its pattern lines
    // up with the picture and pixels can be copied byte for byte.
    auto fill = AllocBitmap(set.width, set.height, set.bitmap->format);
    if (!fill) return ERR_MEM;
    if (int32_t err = renderFill(bgpic.fill, *fill)) return err;
    int bpp = fill->bytesPerPixel;
    for (int32_t y = 0; y < set.height; ++y)
        for (int32_t x = 0; x < set.width; ++x) {
            // A mask takes precedence over alpha, and only alpha 0 counts as transparent: a pixel
            // with alpha 1 keeps its colour.
            bool clear = set.mask ? !set.mask->bit(x, y) : set.alpha->row(y)[x] == 0;
            if (clear) std::memcpy(set.bitmap->row(y) + x * bpp, fill->row(y) + x * bpp, static_cast<size_t>(bpp));
        }
    return 0;
}

void readFillOptions(VmState* L, int table, FillDescription& fill) {
    // The style decides which of the other fields are read, so it comes first.
    fw::getIntField(L, table, "fillstyle", fill.style);
    int32_t v = 0;
    switch (fill.style) {
    case FILLNONE: break;
    case FILLCOLOR:
        // The mask drops the top byte: 0x80FF0000 is stored as 0xFF0000.
        if (fw::getIntField(L, table, "fillcolor", v)) fill.color = static_cast<uint32_t>(v) & 0xFFFFFF;
        break;
    case FILLGRADIENT:
        if (fw::getIntField(L, table, "gradientstyle", v)) fill.gradient.style = v;
        if (fw::getIntField(L, table, "gradientstartcolor", v)) fill.gradient.startColor = static_cast<uint32_t>(v) & 0xFFFFFF;
        if (fw::getIntField(L, table, "gradientendcolor", v)) fill.gradient.endColor = static_cast<uint32_t>(v) & 0xFFFFFF;
        fw::getNumberField(L, table, "gradientangle", fill.gradient.angle);
        fw::getNumberField(L, table, "gradientcenterx", fill.gradient.centerX);
        fw::getNumberField(L, table, "gradientcentery", fill.gradient.centerY);
        fw::getNumberField(L, table, "gradientbalance", fill.gradient.balance);
        fw::getNumberField(L, table, "gradientborder", fill.gradient.border);
        break;
    case FILLTEXTURE: {
        fw::ObjectRef ref;
        if (!fw::getObjectRefField(L, table, "texturebrush", ref)) fw::raiseError(L, ERR_WRONGUSAGE);
        Brush* texture = findBrush(ref);
        if (!texture) fw::raiseErrorNumber(L, ERR_FINDBRUSH, ref.id);
        // The fill gets its own copy of the texture pixels, so changing or freeing the brush later
        // does not affect it.
        fill.texture = copyBitmap(*texture->bitmap);
        if (!fill.texture) fw::raiseError(L, ERR_MEM);
        fw::getIntField(L, table, "texturex", fill.textureX);
        fw::getIntField(L, table, "texturey", fill.textureY);
        break;
    }
    default: fw::raiseError(L, ERR_WRONGUSAGE);
    }
}

// A scale size: pixels, -n for n percent of the loaded size, or KEEPASPRAT
// for the side that follows the other one's ratio; 0 keeps the loaded size.
constexpr int32_t kKeepAspect = 100000;

int32_t scaledSide(int32_t value, int32_t loaded) {
    if (value == 0) return loaded;
    // Widened to 64 bits so that the product cannot overflow, then truncated: -50 of 640 gives
    // 320, and -33 of 50 gives 16.
    if (value < 0) return static_cast<int32_t>(int64_t{loaded} * -int64_t{value} / 100);
    return value;
}

// The current and logical sets become the source set at width x height.
int32_t rescale(BGPic& bgpic, int32_t width, int32_t height, bool smooth) {
    const PlaneSet& s = bgpic.source;
    // At the source size the planes are shared again instead of scaled, which brings back the
    // exact source pixels after an earlier rescale.
    if (width == s.width && height == s.height) {
        bgpic.logical = bgpic.current = s;
        return 0;
    }
    ResultPlanes scaled;
    // The sets are assigned only after scaling has succeeded, so on an error the picture keeps its
    // previous size.
    if (int32_t err = scalePlanes({s.bitmap.get(), s.mask.get(), s.alpha.get()}, width, height, smooth, scaled)) return err;
    PlaneSet set{std::move(scaled.bitmap), std::move(scaled.mask), std::move(scaled.alpha), width, height};
    bgpic.logical = bgpic.current = set;
    return 0;
}

// LoadBGPic's scalewidth / scaleheight / smoothscale.
int32_t scaleLoaded(BGPic& bgpic, int32_t scaleWidth, int32_t scaleHeight, bool smooth) {
    if (scaleWidth == 0 && scaleHeight == 0) return 0;
    if (scaleWidth == kKeepAspect && scaleHeight == kKeepAspect) return ERR_WRONGUSAGE;
    const PlaneSet& s = bgpic.source;
    // The side that follows the ratio stays 0 until the other one is known. With 640x480 loaded, a
    // width of 320 and a kept ratio for the height, w is 320 and h becomes 480 * 320 / 640 = 240.
    int32_t w = scaleWidth == kKeepAspect ? 0 : scaledSide(scaleWidth, s.width);
    int32_t h = scaleHeight == kKeepAspect ? 0 : scaledSide(scaleHeight, s.height);
    if (scaleWidth == kKeepAspect) w = static_cast<int32_t>(int64_t{s.width} * h / s.height);
    if (scaleHeight == kKeepAspect) h = static_cast<int32_t>(int64_t{s.height} * w / s.width);
    // Truncation can bring a side down to 0, for instance 1 percent of 50 pixels.
    if (w < 1 || h < 1) return ERR_BADDIMENSIONS;
    return rescale(bgpic, w, h, smooth);
}

}  // namespace

int cmdCreateBGPic(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    int32_t width = fw::checkInteger(L, 2), height = fw::checkInteger(L, 3);
    uint32_t color = static_cast<uint32_t>(fw::optInteger(L, 4, 0)) & 0xFFFFFF;
    if (width < 1 || height < 1) return ERR_WRONGUSAGE;
    checkBGPicReplaceable(L, id);
    auto bgpic = newBGPic(L);
    std::shared_ptr<Bitmap> bitmap = AllocBitmap(width, height);
    if (!bitmap) return ERR_MEM;
    if (color) fillBitmap(*bitmap, color);
    setPlanes(*bgpic, std::move(bitmap), nullptr, nullptr);
    bgpic->fill.style = FILLCOLOR;
    bgpic->fill.color = color;
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdLoadBGPic(VmState* L) {
    fw::checkArgCount(L, 2, 4);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string file = fw::checkString(L, 2);
    // 0xFFFFFFFF stands for no transparent colour, both here and in the value a loaded picture
    // brings along.
    uint32_t transparency = 0xFFFFFFFF;
    bool loadAlpha = false, smoothScale = false;
    int32_t scaleWidth = 0, scaleHeight = 0;
    auto bgpic = newBGPic(L);
    // The third argument is either a table of options or, in the branch below, a plain transparent
    // colour.
    if (fw::hasArg(L, 3) && vm::vmType(L, 3) == vm::VT_TABLE) {
        int32_t v = 0;
        if (fw::getIntField(L, 3, "transparency", v)) transparency = static_cast<uint32_t>(v);
        fw::getBoolField(L, 3, "loadalpha", loadAlpha);
        readFillOptions(L, 3, bgpic->fill);
        fw::getIntOrPercentField(L, 3, "scalewidth", true, scaleWidth);
        fw::getIntOrPercentField(L, 3, "scaleheight", true, scaleHeight);
        fw::getBoolField(L, 3, "smoothscale", smoothScale);
    } else if (fw::hasArg(L, 3) && vm::vmType(L, 3) != vm::VT_NIL) {
        transparency = static_cast<uint32_t>(fw::checkInteger(L, 3));
    }
    // A transparent colour and an alpha channel exclude each other when both are asked for.
    if (transparency != 0xFFFFFFFF && loadAlpha) return ERR_MASKNALPHA;
    if (fw::hasArg(L, 4) && vm::vmType(L, 4) == vm::VT_TABLE)
        for (int i = 0; i < 256; ++i) {  // a palette, ended by -1
            vm::vmRawGetIndex(L, 4, i);
            // Anything that is not a number reads as -1, so a shorter table ends at its first gap.
            double c = vm::vmType(L, -1) == vm::VT_NUMBER ? vm::vmToNumber(L, -1) : -1;
            vm::vmSetTop(L, -2);
            if (c == -1) break;
            bgpic->palette.push_back(static_cast<uint32_t>(static_cast<int64_t>(c)) & 0xFFFFFF);
        }
    // Placed before the load, so an identifier that cannot be replaced costs no file access.
    checkBGPicReplaceable(L, id);
    Picture picture;
    if (int32_t err = loadPictureFile(file, loadAlpha, picture)) {
        if (err == ERR_MEM) return err;
        fw::raiseErrorText(L, err, file);
    }
    // The script's colour wins over the one from the file.
    uint32_t transparent = transparency != 0xFFFFFFFF ? transparency : picture.transparentColor;
    std::shared_ptr<Mask> mask = std::move(picture.mask);
    // A mask made from the colour replaces the file's own mask, but only when there is no alpha
    // channel. The assignment inside the condition also catches a mask that could not be made.
    if (transparent != 0xFFFFFFFF && !picture.alpha && !(mask = maskFromColor(*picture.bitmap, transparent))) return ERR_MEM;
    bgpic->transparentColor = transparent;
    if (bgpic->palette.empty()) bgpic->palette = picture.palette;
    setPlanes(*bgpic, std::move(picture.bitmap), std::move(mask), std::move(picture.alpha));
    // setPlanes put the bitmap's width here; the value from the loader replaces it.
    bgpic->sourceWidth = picture.sourceWidth;
    // Must run before scaling, because it changes source, from which scaleLoaded derives the other
    // sets. Without scaling they share its bitmap and show the fill as well.
    raiseIf(L, fillTransparent(*bgpic));
    if (int32_t err = scaleLoaded(*bgpic, scaleWidth, scaleHeight, smoothScale)) return err;
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdCreateGradientBGPic(VmState* L) {
    fw::checkArgCount(L, 4, 8);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    auto bgpic = newBGPic(L);
    bgpic->fill.style = FILLGRADIENT;
    readGradientArgs(L, 2, bgpic->fill.gradient);
    int32_t width = 0, height = 0;
    displaySize(width, height);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBGPicReplaceable(L, id);
    std::shared_ptr<Bitmap> bitmap = AllocBitmap(width, height);
    if (!bitmap) return ERR_MEM;
    raiseIf(L, drawGradient(*bitmap, 0, 0, width, height, bgpic->fill.gradient));
    setPlanes(*bgpic, std::move(bitmap), nullptr, nullptr);
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdCreateTexturedBGPic(VmState* L) {
    fw::checkArgCount(L, 2, 6);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    Brush& texture = checkBrush(L, 2);
    if (texture.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    int32_t width = 0, height = 0;
    // The display size serves as the default for an omitted width or height; with both given, no
    // display is needed.
    displaySize(width, height);
    width = fw::optInteger(L, 3, width);
    height = fw::optInteger(L, 4, height);
    int32_t x = fw::optInteger(L, 5, 0), y = fw::optInteger(L, 6, 0);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBGPicReplaceable(L, id);
    auto bgpic = newBGPic(L);
    bgpic->fill.style = FILLTEXTURE;
    bgpic->fill.texture = copyBitmap(*texture.bitmap);
    bgpic->fill.textureX = x;
    bgpic->fill.textureY = y;
    std::shared_ptr<Bitmap> bitmap = AllocBitmap(width, height);
    if (!bitmap || !bgpic->fill.texture) return ERR_MEM;
    tileTexture(*bitmap, *bgpic->fill.texture, x, y);
    setPlanes(*bgpic, std::move(bitmap), nullptr, nullptr);
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdCopyBGPic(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    BGPic& source = checkBGPic(L, 1);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 2);
    // A picture cannot be copied onto its own number. The handle test leaves out automatic
    // identifiers, whose id is 0, so copying one of them to number 0 is not mistaken for this
    // case.
    if (!id.isNil && !source.header.handle && source.header.id == id.id) return ERR_WRONGUSAGE;
    checkBGPicReplaceable(L, id);
    auto bgpic = newBGPic(L);
    const PlaneSet& s = source.source;
    std::shared_ptr<Bitmap> bitmap = copyBitmap(*s.bitmap);
    std::shared_ptr<Mask> mask = s.mask ? copyMask(*s.mask) : nullptr;
    std::shared_ptr<AlphaChannel> alpha = s.alpha ? copyAlpha(*s.alpha) : nullptr;
    // A null mask or alpha is an error only where the source picture has one.
    if (!bitmap || (s.mask && !mask) || (s.alpha && !alpha)) return ERR_MEM;
    setPlanes(*bgpic, std::move(bitmap), std::move(mask), std::move(alpha));
    if (source.logical.bitmap != source.source.bitmap) {
        // A rescaled BGPic copies at its current size.
        std::shared_ptr<Bitmap> logical = copyBitmap(*source.logical.bitmap);
        if (!logical) return ERR_MEM;
        bgpic->logical = bgpic->current = PlaneSet{logical, source.logical.mask, source.logical.alpha, source.logical.width, source.logical.height};
    }
    bgpic->sourceWidth = source.sourceWidth;
    bgpic->transparentColor = source.transparentColor;
    bgpic->palette = source.palette;
    bgpic->fill = source.fill;
    bgpic->imageType = source.imageType;
    bgpic->vectorSource = source.vectorSource;
    return finishNewBGPic(L, std::move(bgpic), id);
}

int cmdFreeBGPic(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    BGPic& bgpic = checkBGPic(L, 1);
    // Both refusals come before freeBGPic, so a selected or locked picture is left as it was.
    if (isSelected(&bgpic)) return ERR_MODIFYABGPIC;
    if (bgpic.lockCount) return ERR_LOCKEDOBJ;
    freeBGPic(L, &bgpic);
    return 0;
}

int cmdScaleBGPic(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    BGPic& bgpic = checkBGPic(L, 1);
    // The hook is optional; without it no picture counts as shown.
    if (objectUseHooks().displayShows && objectUseHooks().displayShows(&bgpic)) return ERR_SCALEBGPIC;
    // Percentages refer to the present logical size, not the loaded one: after scaling from 640 to
    // 320, 50 percent gives 160. The pixels still come from the source set.
    int32_t width = static_cast<int32_t>(fw::checkNumberOrPercent(L, 2, bgpic.logical.width, true));
    int32_t height = static_cast<int32_t>(fw::checkNumberOrPercent(L, 3, bgpic.logical.height, true));
    bool smooth = fw::optFlag(L, 4, false);
    BGPic& target = checkBGPicForChange(L, 1);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    // An unchanged size returns early and keeps the present planes.
    if (width == target.logical.width && height == target.logical.height) return 0;
    return rescale(target, width, height, smooth);
}

int cmdSelectBGPic(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    int32_t mode = fw::optInteger(L, 2, SELMODE_NORMAL);
    bool flag = fw::optFlag(L, 3, false);
    return selectBGPic(checkBGPic(L, 1), mode, flag);
}

int cmdEndSelect(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    return endSelect();
}

}  // namespace gfx
