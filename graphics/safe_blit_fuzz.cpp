// Fuzzes SAFEBLT and the primitives with arbitrary rectangles, plane sizes,
// flags, clip regions and selected planes: nothing may touch memory outside
// the planes (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graphics/blit.h"
#include "graphics/blit_kernels.h"
#include "graphics/output.h"
#include "graphics/plane_ops.h"

namespace {

// Reads the input front to back; past the end it gives zeros.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    // Big-endian, four bytes at a time. If the input ends after 01 02, the result is 0x01020000.
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | (at < size ? data[at++] : 0);
        return v;
    }
    uint8_t u8() { return at < size ? data[at++] : 0; }
    // Mostly small coordinates, now and then one near the ends of int32.
    int32_t coord() {
        // Both kinds use up five bytes, so the choice does not shift where the following values
        // are read.
        uint8_t kind = u8();
        int32_t v = static_cast<int32_t>(u32());
        // 200 of 256 kinds give -299 to 299, close enough to planes of at most 80 pixels a side to
        // hit them often.
        if (kind < 200) return static_cast<int16_t>(v) % 300;
        return v;
    }
    // 1 to 80, so no plane is asked for with an empty side.
    int32_t side() { return 1 + u8() % 80; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace gfx;
    Input in{data, size};
    PixelFormat f = static_cast<PixelFormat>(in.u8() % kPixelFormatCount);
    // A global switch that lets one input run either set of kernels; it is put back before
    // returning.
    useReferenceKernels(in.u8() & 1);
    auto src = AllocBitmap(in.side(), in.side(), f);
    auto dst = AllocBitmap(in.side(), in.side(), f);
    auto mask = AllocMask(in.side(), in.side(), in.u8() & 1);
    auto alpha = AllocAlphaChannel(in.side(), in.side(), in.u8() & 1);
    auto shape = AllocMask(in.side(), in.side(), in.u8() & 1);
    auto selMask = AllocMask(in.side(), in.side(), true);
    auto selAlpha = AllocAlphaChannel(in.side(), in.side(), true);
    // A refused allocation ends the run here, before any global state points at a local object.
    if (!src || !dst || !mask || !alpha || !shape || !selMask || !selAlpha) return 0;

    OutputDevice out;
    out.kind = in.u8() & 1 ? OUTPUT_BRUSH : OUTPUT_DISPLAY;
    // All three buffers are the same bitmap, so whichever one SAFEBLT picks has the size that out
    // declares.
    out.bitmap = dst.get();
    out.backgroundBuffer = dst.get();
    out.frontBuffer = dst.get();
    out.layersOn = in.u8() & 1;
    out.width = dst->width;
    out.height = dst->height;
    out.selectedMask = in.u8() & 1 ? selMask.get() : nullptr;
    out.selectedAlpha = in.u8() & 1 ? selAlpha.get() : nullptr;
    ClipRegion region;
    uint8_t clipKind = in.u8() % 3;
    int32_t cx = in.coord(), cy = in.coord();
    // The region makers return 0 on success. Kind 0 leaves the output without a region.
    bool haveRegion = clipKind == 1 ? makeBoxRegion(region, cx, cy, in.coord(), in.coord()) == 0
                                    : clipKind == 2 && makeShapeRegion(region, *shape, cx, cy) == 0;
    // Regions that reach past the output are refused when made active.
    if (haveRegion && int64_t{region.x} + region.width <= out.width && int64_t{region.y} + region.height <= out.height)
        activateClipRegion(out, &region);
    setCurrentOutput(&out);
    drawState().maskMode = in.u8() % 6;
    // Covers -1 to 255: the byte intensities and one value below them.
    drawState().alphaIntensity = static_cast<int32_t>(in.u8()) - (in.u8() & 1);

    // Four blits in a row work on the same planes, so later ones meet what earlier ones left in
    // them.
    for (int i = 0; i < 4; ++i) {
        SafeBltArgs a;
        a.src = src.get();
        a.sx = in.coord();
        a.sy = in.coord();
        a.dx = in.coord();
        a.dy = in.coord();
        a.width = in.coord();
        a.height = in.coord();
        a.flags = in.u8() & 0x7F;
        // One source plane at most: none, the mask or the alpha channel, whose sizes are
        // independent of the source's.
        uint8_t carries = in.u8() % 3;
        a.mask = carries == 1 ? mask.get() : nullptr;
        a.alpha = carries == 2 ? alpha.get() : nullptr;
        SAFEBLT(a);
    }
    // One set of coordinates serves all the direct calls below, which get no clipping from SAFEBLT
    // and have to cut the rectangle themselves.
    int32_t sx = in.coord(), sy = in.coord(), dx = in.coord(), dy = in.coord(), w = in.coord(), h = in.coord();
    uint32_t color = in.u32();
    BLTBITMAP(src.get(), sx, sy, dst.get(), dx, dy, w, h);
    // Source and destination are the same bitmap, so the rectangles can overlap.
    BLTBITMAP(dst.get(), sx, sy, dst.get(), dx, dy, w, h);
    BLTMASK(src.get(), sx, sy, mask.get(), dst.get(), dx, dy, w, h);
    BLTALPHABITMAP(src.get(), sx, sy, alpha.get(), dst.get(), dx, dy, w, h);
    BLTTEMPLATE(mask.get(), sx, sy, color, dst.get(), dx, dy, w, h);
    RECTFILL(dst.get(), dx, dy, w, h, color);
    AlphaChannelBlit ac;
    ac.coverage = CoveragePlane(*alpha);
    ac.coverage.words = in.u8() & 1;
    // With words set a sample takes two bytes, so a row holds half as many: 80 bytes make 40
    // samples.
    if (ac.coverage.words) ac.coverage.width = alpha->bytesPerRow / 2;
    ac.cx = sx;
    ac.cy = sy;
    ac.color = color;
    ac.source = in.u8() & 1 ? src.get() : nullptr;
    ac.s2x = in.coord();
    ac.s2y = in.coord();
    ac.dstAlpha = in.u8() & 1 ? selAlpha.get() : nullptr;
    ac.mode = in.u8() % 5;
    ac.k = in.u8();
    BLTALPHACHANNEL(ac, dst.get(), dx, dy, w, h);
    // The alpha copy gets the full range 0 to 8, while the mask calls reduce it to their modes 0
    // to 5.
    int32_t mode = in.u8() % 9;
    FillMaskRect(selMask.get(), dx, dy, w, h, mode % 6);
    BltMaskToMask(mask.get(), sx, sy, selMask.get(), dx, dy, w, h, mode % 6);
    BltAlphaToMask(alpha.get(), sx, sy, selMask.get(), dx, dy, w, h, mode % 6);
    FillAlphaRect(selAlpha.get(), dx, dy, w, h, static_cast<uint8_t>(color));
    BltMaskToAlpha(mask.get(), sx, sy, selAlpha.get(), dx, dy, w, h, static_cast<uint8_t>(color), mode & 1);
    BltAlphaToAlpha(alpha.get(), sx, sy, selAlpha.get(), dx, dy, w, h, mode, static_cast<int32_t>(color & 0xFF));
    BltAlphaToAlpha(selAlpha.get(), sx, sy, selAlpha.get(), dx, dy, w, h, mode, 7);

    // The output and its planes die with this call, so the global pointer is cleared. The kernels
    // and draw state are reset too, or the next input would not start from the same state.
    setCurrentOutput(nullptr);
    useReferenceKernels(false);
    drawState() = DrawState{};
    return 0;
}
