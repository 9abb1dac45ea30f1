// Brush commands of the transforms and filters: each reads its arguments,
// passes the guard, calls the engine routine on the brush's planes and,
// for geometric ones, puts the new planes in place of the old.
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "base/error_codes.h"
#include "framework/args.h"
#include "graphics/brush_handlers.h"
#include "graphics/distort.h"
#include "graphics/filter.h"
#include "graphics/filter_color.h"
#include "graphics/filter_displace.h"
#include "graphics/filter_mix.h"
#include "graphics/flood_fill.h"
#include "graphics/rotate.h"
#include "graphics/scale.h"
#include "graphics/transform.h"

namespace gfx {
namespace {

// Compared with == against script numbers, which works because a double holds this whole number
// exactly.
constexpr double kKeepAspect = 100000;  // KEEPASPRAT

// Borrowed pointers for the engine routines; mask and alpha are null where the brush has none. A
// view is stale as soon as adopt has replaced the planes, so it is built anew for each call.
PlaneView viewOf(const Brush& brush) { return {brush.bitmap.get(), brush.mask.get(), brush.alpha.get()}; }

// New planes replace the brush's only after the whole operation succeeded.
int adopt(Brush& brush, int32_t err, ResultPlanes& planes) {
    // On an error the brush keeps its old planes and size, and the code goes straight back to the
    // script.
    if (err) return err;
    // The size has to be read before the bitmap is moved out, since planes.bitmap is null
    // afterwards.
    brush.width = planes.bitmap->width;
    brush.height = planes.bitmap->height;
    brush.bitmap = std::move(planes.bitmap);
    // A null mask or alpha in the result also replaces the old one, so a plane of the former size
    // can never stay behind.
    brush.mask = std::move(planes.mask);
    brush.alpha = std::move(planes.alpha);
    return 0;
}

// A level 0..255 that may be given as a percentage.
int32_t checkLevel(VmState* L, int index) {
    double v = fw::checkNumberOrPercent(L, index, 255, false);
    // Clamps to one step outside the range, not to 0..255: 300 becomes 256 and -7 becomes -1, so
    // the filter can still tell that the level was out of range, while the cast stays defined. A
    // NaN ends up as 256.
    return static_cast<int32_t>(std::fmax(-1.0, std::fmin(256.0, v)));
}

// For the commands with a brush and nothing else to read.
template <int32_t (*Filter)(Bitmap&)>
int plainFilter(VmState* L) {
    // The filter is a template argument, so each instance is a complete command. It works on the
    // bitmap in place and is not given the mask or alpha channel.
    fw::checkArgCount(L, 1, 1);
    return Filter(*checkBrushForChange(L, 1).bitmap);
}

// Shared body of the four distortions. The arguments are the brush, up to maxNumbers numbers and
// then an optional flag, hence the upper count of maxNumbers + 2.
int distort(VmState* L, DistortMethod method, int32_t minArgs, int32_t maxNumbers) {
    const int top = vm::vmGetTop(L);
    fw::checkArgCount(L, minArgs, maxNumbers + 2);
    // Leaves the brush and the flag out of the count. For the polar command with all 8 arguments
    // this is min(7, 6) = 6; with the brush alone it is 0. The routine receives n and so knows how
    // many numbers were given.
    int32_t n = std::min(top - 1, maxNumbers);
    std::vector<double> args(static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) args[i] = fw::checkNumber(L, i + 2);
    // The flag is only looked for when all the numbers before it are present. With fewer arguments
    // the last one is a number and the flag stays false.
    bool alphaFlag = top == maxNumbers + 2 && fw::optFlag(L, top, false);
    // The guard comes after the arguments have been read, because it may give layers their own
    // copy of the brush. A bad argument therefore raises an error before any such work; the other
    // commands here keep the same order.
    Brush& brush = checkBrushForChange(L, 1);
    ResultPlanes out;
    // `out` goes to adopt by reference and the call to distortPlanes is finished before adopt's
    // body runs, so adopt sees the filled planes.
    return adopt(brush, distortPlanes(viewOf(brush), method, args.data(), n, alphaFlag, out), out);
}

// Makes a new brush from the source's planes. The source is only read, so a plain lookup is enough
// and the modification guard is not needed.
int shadowBrush(VmState* L, bool border) {
    fw::checkArgCount(L, 3, 5);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    Brush& source = checkBrush(L, 2);
    uint32_t argb = static_cast<uint32_t>(fw::checkNumber(L, 3));
    double radius = fw::optNumber(L, 4, 5);
    // Sigma follows the radius actually given: a radius of 9 yields 3, and the default radius of 5
    // about 1.67.
    double sigma = fw::optNumber(L, 5, radius / 3);
    // Storing the result under the source's own number would replace the brush that is being read.
    // The comparison only applies to a source known by number, as one with a handle cannot clash
    // with a number.
    if (!id.isNil && !source.header.handle && source.header.id == id.id) return ERR_WRONGUSAGE;
    if (source.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    // Asked before the planes are computed, so a brush that may not be replaced is reported
    // without that work.
    checkBrushReplaceable(L, id);
    ResultPlanes planes;
    if (int32_t err = shadowBrushPlanes(viewOf(source), argb, radius, sigma, border, planes)) return err;
    // The nothrow form gives null when memory runs out, which becomes an error code instead of an
    // exception passing through the VM.
    auto brush = std::unique_ptr<Brush>(new (std::nothrow) Brush);
    if (!brush) return ERR_MEM;
    brush->sourceWidth = planes.bitmap->width;
    // The error was handled above and 0 is passed, so the return value carries nothing.
    adopt(*brush, 0, planes);
    return finishNewBrush(L, std::move(brush), id);
}

}  // namespace

int cmdScaleBrush(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    Brush& probe = checkBrush(L, 1);
    // Percentages need the current size, so the brush is looked up once without the guard just for
    // its width and height.
    double w = fw::checkNumberOrPercent(L, 2, probe.width, true), h = fw::checkNumberOrPercent(L, 3, probe.height, true);
    bool smooth = fw::optFlag(L, 4, false);
    Brush& brush = checkBrushForChange(L, 1);
    // Special sizes: −n is n percent of the current size; KEEPASPRAT
    // follows the other side in the brush's proportions.
    if (w < 0) w = std::trunc(-w * brush.width / 100);
    // For a height of 480, -50 gives 50 * 480 / 100 = 240. This is done before the aspect step, so
    // a side to be kept in proportion can follow a percentage.
    if (h < 0) h = std::trunc(-h * brush.height / 100);
    // For a 640 by 480 brush and a height of 240 the width becomes 240 * 640 / 480 = 320. If both
    // sides are KEEPASPRAT there is nothing to follow, and the value goes on unchanged to the size
    // check.
    if (w == kKeepAspect && h != kKeepAspect) w = std::trunc(h * brush.width / brush.height);
    else if (h == kKeepAspect && w != kKeepAspect) h = std::trunc(w * brush.height / brush.width);
    // Written as a negated condition so that a NaN fails as well. It must stand before the casts
    // below, which are only defined for values that fit an int32_t.
    if (!(w >= 1 && h >= 1 && w <= kMaxPlaneSide && h <= kMaxPlaneSide)) return ERR_BADDIMENSIONS;
    int32_t width = static_cast<int32_t>(w), height = static_cast<int32_t>(h);
    // The same size counts as success and the planes are not resampled.
    if (width == brush.width && height == brush.height) return 0;
    ResultPlanes out;
    return adopt(brush, scalePlanes(viewOf(brush), width, height, smooth, out), out);
}

int cmdRotateBrush(VmState* L) {
    fw::checkArgCount(L, 2, 5);
    double angle = fw::checkNumber(L, 2);
    double sx = fw::optNumber(L, 3, 1), sy = fw::optNumber(L, 4, 1);
    bool smooth = fw::optFlag(L, 5, false);
    // A zero factor would collapse the brush to a line or a point. Negative factors pass.
    if (sx == 0 || sy == 0) return ERR_WRONGUSAGE;
    Brush& brush = checkBrushForChange(L, 1);
    ResultPlanes out;
    return adopt(brush, transformPlanes(viewOf(brush), rotationMatrix(angle, sx, sy), smooth, out), out);
}

int cmdTransformBrush(VmState* L) {
    fw::checkArgCount(L, 5, 6);
    Matrix2 m{fw::checkNumber(L, 2), fw::checkNumber(L, 3), fw::checkNumber(L, 4), fw::checkNumber(L, 5)};
    bool smooth = fw::optFlag(L, 6, false);
    // Only these two terms are tested. A matrix with both at zero, such as a quarter turn, is
    // refused here, while cmdRotateBrush builds its own matrix and has no such test.
    if (m.a == 0 || m.d == 0) return ERR_WRONGUSAGE;
    Brush& brush = checkBrushForChange(L, 1);
    ResultPlanes out;
    return adopt(brush, transformPlanes(viewOf(brush), m, smooth, out), out);
}

int cmdFlipBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    bool horizontal = fw::optFlag(L, 2, false);
    Brush& brush = checkBrushForChange(L, 1);
    // Flipping keeps the size, so it works in place without adopt. Mask and alpha are flipped
    // along with the pixels, otherwise the transparency would no longer match the picture.
    return flipPlanes(*brush.bitmap, brush.mask.get(), brush.alpha.get(), horizontal);
}

int cmdCropBrush(VmState* L) {
    fw::checkArgCount(L, 5, 5);
    int32_t x = fw::checkInteger(L, 2), y = fw::checkInteger(L, 3), w = fw::checkInteger(L, 4), h = fw::checkInteger(L, 5);
    Brush& brush = checkBrushForChange(L, 1);
    ResultPlanes out;
    // The rectangle is not checked here; if cropPlanes reports an error, adopt leaves the brush as
    // it was.
    return adopt(brush, cropPlanes(viewOf(brush), x, y, w, h, out), out);
}

int cmdTrimBrush(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    Brush& brush = checkBrushForChange(L, 1);
    TrimBox box{};
    if (int32_t err = visibleBox(viewOf(brush), box)) return err;
    // A box as large as the brush can only be the whole brush, so its offsets need no check and
    // the crop is skipped.
    if (box.width == brush.width && box.height == brush.height) return 0;
    ResultPlanes out;
    return adopt(brush, cropPlanes(viewOf(brush), box.x, box.y, box.width, box.height, out), out);
}

int cmdBrushToGray(VmState* L) { return plainFilter<grayscaleBitmap>(L); }
int cmdInvertBrush(VmState* L) { return plainFilter<invertBitmap>(L); }

int cmdBrushToMonochrome(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    // Dithering is the default; the plain threshold has to be asked for with an explicit false.
    bool dither = fw::optFlag(L, 2, true);
    Bitmap& bitmap = *checkBrushForChange(L, 1).bitmap;
    return dither ? monochromeDithered(bitmap) : monochromeThreshold(bitmap);
}

int cmdSolarizeBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t threshold = fw::checkInteger(L, 2);
    return solarizeBitmap(*checkBrushForChange(L, 1).bitmap, threshold);
}

int cmdGammaBrush(VmState* L) {
    fw::checkArgCount(L, 4, 4);
    double r = fw::checkNumber(L, 2), g = fw::checkNumber(L, 3), b = fw::checkNumber(L, 4);
    return gammaBitmap(*checkBrushForChange(L, 1).bitmap, r, g, b);
}

int cmdTintBrush(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    uint32_t color = static_cast<uint32_t>(fw::checkNumber(L, 2));
    // May be -1 or 256 for a level out of range; judging it is left to tintBitmap.
    int32_t level = checkLevel(L, 3);
    return tintBitmap(*checkBrushForChange(L, 1).bitmap, color, level);
}

int cmdSepiaToneBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t threshold = fw::checkInteger(L, 2);
    return sepiaBitmap(*checkBrushForChange(L, 1).bitmap, threshold);
}

int cmdContrastBrush(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    bool sharpen = fw::optFlag(L, 2, false);
    double times = fw::optNumber(L, 3, 1);
    // Converting a double to int64_t is only defined within its range, so huge counts are capped
    // first; 9e18 lies just below the limit of about 9.22e18. Values below 1 mean no pass at all,
    // and 2.7 is cut to 2.
    int64_t count = times >= 9e18 ? INT64_MAX : times < 1 ? 0 : static_cast<int64_t>(times);
    return contrastBitmap(*checkBrushForChange(L, 1).bitmap, sharpen, count);
}

int cmdModulateBrush(VmState* L) {
    fw::checkArgCount(L, 4, 4);
    double b = fw::checkNumber(L, 2), s = fw::checkNumber(L, 3), h = fw::checkNumber(L, 4);
    return modulateBitmap(*checkBrushForChange(L, 1).bitmap, b, s, h);
}

int cmdPixelateBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t size = fw::checkInteger(L, 2);
    return pixelateBitmap(*checkBrushForChange(L, 1).bitmap, size);
}

int cmdBlurBrush(VmState* L) {
    fw::checkArgCount(L, 1, 3);
    // Omitted values reach the filter as radius 0 and sigma -1, so a script that passes these
    // numbers gets the same result as one that leaves them out.
    double radius = fw::optNumber(L, 2, 0);
    double sigma = fw::optNumber(L, 3, -1);
    return blurBitmap(*checkBrushForChange(L, 1).bitmap, radius, sigma);
}

int cmdSharpenBrush(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    double radius = fw::optNumber(L, 2, 0);
    // The last value is fixed at 1.0; scripts can only choose the radius. The emboss and charcoal
    // commands do the same.
    return sharpenBitmap(*checkBrushForChange(L, 1).bitmap, radius, 1.0);
}

int cmdEdgeBrush(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    double radius = fw::optNumber(L, 2, 0);
    return edgeBitmap(*checkBrushForChange(L, 1).bitmap, radius);
}

int cmdEmbossBrush(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    double radius = fw::optNumber(L, 2, 0);
    return embossBitmap(*checkBrushForChange(L, 1).bitmap, radius, 1.0);
}

int cmdCharcoalBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double radius = fw::checkNumber(L, 2);
    return charcoalBitmap(*checkBrushForChange(L, 1).bitmap, radius, 1.0);
}

int cmdOilPaintBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double radius = fw::checkNumber(L, 2);
    return oilPaintBitmap(*checkBrushForChange(L, 1).bitmap, radius);
}

int cmdSwirlBrush(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    double degrees = fw::checkNumber(L, 2);
    Brush& brush = checkBrushForChange(L, 1);
    // Swirling moves pixels, so mask and alpha have to move with them. The colour filters above
    // pass the bitmap alone.
    return swirlPlanes(*brush.bitmap, brush.mask.get(), brush.alpha.get(), degrees);
}

int cmdWaterRippleBrush(VmState* L) {
    fw::checkArgCount(L, 1, 6);
    RippleParams p;
    // The starting values in RippleParams serve as the defaults, so a default is changed there and
    // not in this command.
    p.waveLength = fw::optNumber(L, 2, p.waveLength);
    p.amplitude = fw::optNumber(L, 3, p.amplitude);
    p.phase = fw::optNumber(L, 4, p.phase);
    p.centerX = fw::optNumber(L, 5, p.centerX);
    p.centerY = fw::optNumber(L, 6, p.centerY);
    Brush& brush = checkBrushForChange(L, 1);
    return ripplePlanes(*brush.bitmap, brush.mask.get(), brush.alpha.get(), p);
}

// The minimum counts the brush: 4 means three numbers are required, and up to ten are read before
// the flag.
int cmdBarrelDistortBrush(VmState* L) { return distort(L, DistortMethod::Barrel, 4, 10); }
int cmdPolarDistortBrush(VmState* L) { return distort(L, DistortMethod::Polar, 1, 6); }
int cmdArcDistortBrush(VmState* L) { return distort(L, DistortMethod::Arc, 2, 4); }
// A minimum of 9 is the brush and all eight numbers, so only the flag is optional here.
int cmdPerspectiveDistortBrush(VmState* L) { return distort(L, DistortMethod::Perspective, 9, 8); }

int cmdMixBrush(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    Brush& other = checkBrush(L, 2);
    int32_t level = checkLevel(L, 3);
    // The second brush is only read and does not pass the guard, so the vector type has to be
    // refused here.
    if (other.imageType == IMAGETYPE_VECTOR) return ERR_BRUSHTYPE;
    Brush& brush = checkBrushForChange(L, 1);
    // The view of the other brush is taken after the guard has run, so its pointers are current
    // even when both arguments name the same brush.
    return mixBitmaps(*brush.bitmap, viewOf(other), level);
}

int cmdFloodFill(VmState* L) {
    // Arguments after the colour are accepted and not used.
    fw::checkArgCount(L, 4, 6);
    int32_t x = fw::checkInteger(L, 2), y = fw::checkInteger(L, 3);
    uint32_t color = static_cast<uint32_t>(fw::checkNumber(L, 4));
    // The start point is passed on unchecked; floodFill's own result decides what the script gets.
    return floodFill(*checkBrushForChange(L, 1).bitmap, x, y, color);
}

int cmdReplaceColors(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::checkTable(L, 2);
    // The pairs, or an options table holding them under "colortable".
    int table = 2;
    vm::vmPushString(L, "colortable");
    vm::vmRawGet(L, 2);
    // Stores the absolute index, because the loop pushes values and an index relative to the top
    // would shift. Without a "colortable" table the pairs are read from argument 2 itself.
    if (vm::vmType(L, -1) == vm::VT_TABLE) table = vm::vmGetTop(L);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    // Pairs start at index 0: entries 0 and 1, then 2 and 3, and so on. The first pair that is not
    // two numbers ends the list, so a single entry left over at the end is ignored.
    for (int i = 0;; i += 2) {
        vm::vmRawGetIndex(L, table, i);
        vm::vmRawGetIndex(L, table, i + 1);
        bool both = vm::vmType(L, -2) == vm::VT_NUMBER && vm::vmType(L, -1) == vm::VT_NUMBER;
        if (both) pairs.emplace_back(static_cast<uint32_t>(vm::vmToNumber(L, -2)), static_cast<uint32_t>(vm::vmToNumber(L, -1)));
        // Drops both values in every round, the last one included, so the stack does not grow with
        // the length of the table.
        vm::vmSetTop(L, vm::vmGetTop(L) - 2);
        if (!both) break;
    }
    return replaceColors(*checkBrushForChange(L, 1).bitmap, pairs);
}

int cmdRasterizeBrush(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    // A plain lookup, because the modification guard insists on a raster record and would refuse
    // the very brushes this command is for. A brush that is raster already passes through without
    // harm.
    Brush& brush = checkBrush(L, 1);
    // The raster planes are already there: the brush just forgets its source.
    brush.vectorSource.reset();
    brush.imageType = IMAGETYPE_RASTER;
    brush.transformedVector = false;
    return 0;
}

int cmdCreateBorderBrush(VmState* L) { return shadowBrush(L, true); }
int cmdCreateShadowBrush(VmState* L) { return shadowBrush(L, false); }

}  // namespace gfx
