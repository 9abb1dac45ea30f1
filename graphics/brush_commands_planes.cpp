// Brush commands on planes and pixels: transparency, pixel access, RGB
// arrays, selection as output device and the drawing-state settings.
#include <new>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/output_select.h"
#include "graphics/plane_ops.h"
#include "graphics/position.h"

namespace gfx {

int cmdSetBrushTransparency(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    // The colour is read first, because checkBrushForChange may detach the planes and a bad
    // argument should fail before that.
    uint32_t color = static_cast<uint32_t>(fw::checkInteger(L, 2));
    Brush& brush = checkBrushForChange(L, 1);
    return setBrushTransparency(brush, color);
}

int cmdChangeBrushTransparency(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t type = fw::checkInteger(L, 2);
    // Checked before the brush is fetched for change, so an unknown type leaves it untouched.
    if (type != kTypeMask && type != kTypeAlphaChannel && type != kTypeNone) return ERR_WRONGUSAGE;
    Brush& brush = checkBrushForChange(L, 1);
    return changeBrushTransparency(brush, type);
}

int cmdDeleteMask(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // Resetting an empty pointer does nothing, so deleting a mask that is not there succeeds.
    checkBrushForChange(L, 1).mask.reset();
    return 0;
}

int cmdDeleteAlphaChannel(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    checkBrushForChange(L, 1).alpha.reset();
    return 0;
}

int cmdInvertMask(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Brush& brush = checkBrushForChange(L, 1);
    // Unlike deletion, inverting needs a mask to work on, so its absence is an error.
    if (!brush.mask) return ERR_NOMASKBRUSH;
    invertMask(*brush.mask);
    return 0;
}

int cmdInvertAlphaChannel(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Brush& brush = checkBrushForChange(L, 1);
    if (!brush.alpha) {
        // Does not return, so the channel is known to exist below.
        fw::raiseErrorText(L, ERR_NOALPHA, std::to_string(brush.header.id));
    }
    invertAlpha(*brush.alpha);
    return 0;
}

int cmdReadBrushPixel(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    Brush& brush = checkBrush(L, 1);
    if (brush.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    int32_t x = fw::checkInteger(L, 2), y = fw::checkInteger(L, 3);
    // Both results stay -1 for a position outside the brush: in one 10 wide, x = 10 is already
    // outside. Inside, the second result is 0 or 1 from a mask, the stored byte from an alpha
    // channel, or -1 with neither.
    double color = -1, transparency = -1;
    if (x >= 0 && y >= 0 && x < brush.width && y < brush.height) {
        color = readPixelColor(*brush.bitmap, x, y);
        if (brush.mask) transparency = brush.mask->bit(x, y);
        else if (brush.alpha) transparency = brush.alpha->row(y)[x];
    }
    vm::vmPushNumber(L, color);
    vm::vmPushNumber(L, transparency);
    return 2;
}

int cmdWriteBrushPixel(VmState* L) {
    fw::checkArgCount(L, 4, 5);
    int32_t xArg = fw::checkInteger(L, 2), yArg = fw::checkInteger(L, 3);
    uint32_t color = static_cast<uint32_t>(fw::checkInteger(L, 4));
    int32_t alpha = fw::optInteger(L, 5, -1);
    Brush& brush = checkBrushForChange(L, 1);
    // Position arguments may be special values as well as plain coordinates; they are resolved for
    // an object one pixel in size within the brush.
    int32_t x = resolvePosition(xArg, Axis::X, 1, {brush.width, 0});
    int32_t y = resolvePosition(yArg, Axis::Y, 1, {brush.height, 0});
    // Writing outside the brush is no error and changes nothing, though the brush has been through
    // checkBrushForChange by then.
    if (x < 0 || y < 0 || x >= brush.width || y >= brush.height) return 0;
    writePixelColor(*brush.bitmap, x, y, color);
    // -1 leaves the transparency of the pixel alone. With a mask, any other non-zero value makes
    // the bit set.
    if (alpha != -1) {
        if (brush.mask) brush.mask->setBit(x, y, alpha != 0);
        else if (brush.alpha) brush.alpha->row(y)[x] = static_cast<uint8_t>(alpha);
    }
    return 0;
}

int cmdBrushToRGBArray(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    Brush& brush = checkBrush(L, 1);
    if (brush.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    bool withAlpha = fw::optFlag(L, 2, false);
    vm::vmNewTable(L);
    // Entries count from 0, row by row: pixel (x, y) lands at y * width + x, so (1, 2) in a brush
    // 10 wide is entry 21. cmdRGBArrayToBrush reads the same order.
    int n = 0;
    for (int32_t y = 0; y < brush.height; ++y)
        for (int32_t x = 0; x < brush.width; ++x) {
            uint32_t argb = readPixelColor(*brush.bitmap, x, y);
            if (withAlpha) {
                // A mask bit is widened to 0 or 255, and a brush with neither plane counts as
                // opaque, so pure red becomes 0xFFFF0000.
                uint32_t a = brush.alpha ? brush.alpha->row(y)[x] : brush.mask ? (brush.mask->bit(x, y) ? 255 : 0) : 255;
                argb |= a << 24;
            }
            vm::vmPushNumber(L, argb);
            vm::vmRawSetIndex(L, -2, n++);
        }
    return 1;
}

int cmdRGBArrayToBrush(VmState* L) {
    fw::checkArgCount(L, 4, 6);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    fw::checkTable(L, 2);
    int32_t width = fw::checkInteger(L, 3), height = fw::checkInteger(L, 4);
    // With the default -1 neither plane is allocated and the top byte of each entry has no effect
    // on transparency.
    int32_t type = fw::optInteger(L, 5, -1);
    bool invert = fw::optFlag(L, 6, false);
    if (width < 1 || height < 1) return ERR_BADDIMENSIONS;
    checkBrushReplaceable(L, id);
    auto brush = std::unique_ptr<Brush>(new (std::nothrow) Brush);
    if (!brush) return ERR_MEM;
    if (int32_t err = makeBrush(*brush, width, height)) return err;
    if (type == kTypeMask && !(brush->mask = AllocMask(width, height, true))) return ERR_MEM;
    if (type == kTypeAlphaChannel && !(brush->alpha = AllocAlphaChannel(width, height, true))) return ERR_MEM;
    int n = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            vm::vmRawGetIndex(L, 2, n++);
            // A 2 x 2 brush with only three entries stops at index 3. Entries beyond width *
            // height are not looked at.
            if (vm::vmType(L, -1) != vm::VT_NUMBER) return ERR_NOTENOUGHPIXELS;  // the new brush goes with `brush`
            // The step through int64_t lets negative numbers wrap: -1 becomes 0xFFFFFFFF.
            uint32_t argb = static_cast<uint32_t>(static_cast<int64_t>(vm::vmToNumber(L, -1)));
            // Popped in each round, or the stack would grow by one value per pixel.
            vm::vmSetTop(L, -2);
            uint32_t a = argb >> 24;
            // Swaps the meaning of the top byte, so 0 becomes 255, before it is reduced to a mask
            // bit or stored.
            if (invert) a = 255 - a;
            writePixelColor(*brush->bitmap, x, y, argb);
            // A mask keeps only zero or non-zero, so an alpha of 1 sets the bit just as 255 does.
            if (brush->mask) brush->mask->setBit(x, y, a != 0);
            else if (brush->alpha) brush->alpha->row(y)[x] = static_cast<uint8_t>(a);
        }
    return finishNewBrush(L, std::move(brush), id);
}

namespace {

// Shared by the three selection commands, which differ only in the kind of output they pass. It
// uses checkBrush, so nothing is detached here, and any refusal comes from selectBrush as its
// return code.
int selectCommand(VmState* L, int32_t kind) {
    fw::checkArgCount(L, 1, 3);
    int32_t mode = fw::optInteger(L, 2, SELMODE_NORMAL);
    bool flag = fw::optFlag(L, 3, false);
    return selectBrush(checkBrush(L, 1), kind, mode, flag);
}

}  // namespace

int cmdSelectBrush(VmState* L) { return selectCommand(L, OUTPUT_BRUSH); }
int cmdSelectMask(VmState* L) { return selectCommand(L, OUTPUT_MASK); }
int cmdSelectAlphaChannel(VmState* L) { return selectCommand(L, OUTPUT_ALPHACHANNEL); }

int cmdSetMaskMode(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t mode = fw::checkInteger(L, 1);
    if (!isValidMaskMode(mode)) return ERR_WRONGUSAGE;
    // Stored in the shared drawing state, not in a brush, and only after validation, so a bad mode
    // keeps the previous one.
    drawState().maskMode = mode;
    return 0;
}

int cmdSetAlphaIntensity(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t value = fw::checkInteger(L, 1);
    // -1 is accepted as a special value next to the range 0 to 255.
    if (value < -1 || value > 255) return ERR_WRONGUSAGE;
    drawState().alphaIntensity = value;
    return 0;
}

}  // namespace gfx
