// The brush library's command table and registration.
#include <span>
#include <string_view>

#include "base/error_codes.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/brush_handlers.h"
#include "graphics/draw_state.h"
#include "graphics/graphics_library.h"
#include "graphics/output_select.h"

namespace gfx {
namespace {

// Rows of other brush commands (transforms, filters, display) join this table.
const fw::CommandRow kBrushCommands[] = {
    {"CreateBrush", cmdCreateBrush},
    {"LoadBrush", cmdLoadBrush},
    {"CopyBrush", cmdCopyBrush},
    {"FreeBrush", cmdFreeBrush},
    {"GetBrushLink", cmdGetBrushLink},
    {"ConvertToBrush", cmdConvertToBrush},
    {"BrushToBGPic", cmdBrushToBGPic},
    {"BGPicToBrush", cmdBGPicToBrush},
    {"SetBrushTransparency", cmdSetBrushTransparency},
    {"ChangeBrushTransparency", cmdChangeBrushTransparency},
    {"DeleteMask", cmdDeleteMask},
    {"DeleteAlphaChannel", cmdDeleteAlphaChannel},
    {"InvertMask", cmdInvertMask},
    {"InvertAlphaChannel", cmdInvertAlphaChannel},
    {"ReadBrushPixel", cmdReadBrushPixel},
    {"WriteBrushPixel", cmdWriteBrushPixel},
    {"BrushToRGBArray", cmdBrushToRGBArray},
    {"RGBArrayToBrush", cmdRGBArrayToBrush},
    {"SaveBrush", cmdSaveBrush},
    {"GrabDesktop", cmdGrabDesktop},
    {"CreateGradientBrush", cmdCreateGradientBrush},
    {"CreateTexturedBrush", cmdCreateTexturedBrush},
    {"SelectBrush", cmdSelectBrush},
    {"SelectMask", cmdSelectMask},
    {"SelectAlphaChannel", cmdSelectAlphaChannel},
    {"SetMaskMode", cmdSetMaskMode},
    {"SetAlphaIntensity", cmdSetAlphaIntensity},
    {"ScaleBrush", cmdScaleBrush},
    {"RotateBrush", cmdRotateBrush},
    {"TransformBrush", cmdTransformBrush},
    {"FlipBrush", cmdFlipBrush},
    {"CropBrush", cmdCropBrush},
    {"TrimBrush", cmdTrimBrush},
    {"BrushToGray", cmdBrushToGray},
    {"InvertBrush", cmdInvertBrush},
    {"BrushToMonochrome", cmdBrushToMonochrome},
    {"SolarizeBrush", cmdSolarizeBrush},
    {"GammaBrush", cmdGammaBrush},
    {"TintBrush", cmdTintBrush},
    {"SepiaToneBrush", cmdSepiaToneBrush},
    {"ContrastBrush", cmdContrastBrush},
    {"ModulateBrush", cmdModulateBrush},
    {"PixelateBrush", cmdPixelateBrush},
    {"BlurBrush", cmdBlurBrush},
    {"SharpenBrush", cmdSharpenBrush},
    {"EdgeBrush", cmdEdgeBrush},
    {"EmbossBrush", cmdEmbossBrush},
    {"CharcoalBrush", cmdCharcoalBrush},
    {"OilPaintBrush", cmdOilPaintBrush},
    {"SwirlBrush", cmdSwirlBrush},
    {"WaterRippleBrush", cmdWaterRippleBrush},
    {"BarrelDistortBrush", cmdBarrelDistortBrush},
    {"PolarDistortBrush", cmdPolarDistortBrush},
    {"ArcDistortBrush", cmdArcDistortBrush},
    {"PerspectiveDistortBrush", cmdPerspectiveDistortBrush},
    {"MixBrush", cmdMixBrush},
    {"FloodFill", cmdFloodFill},
    {"ReplaceColors", cmdReplaceColors},
    {"RasterizeBrush", cmdRasterizeBrush},
    {"CreateBorderBrush", cmdCreateBorderBrush},
    {"CreateShadowBrush", cmdCreateShadowBrush},
};

// Linear search by text, not by pointer, over the built-in constant libraries. The span only views
// the rows, so nothing is copied here; an unknown name gives an empty span, and registration then
// has no rows to add.
std::span<const fw::ConstantRow> constantsOf(std::string_view library) {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == library) return {lib.rows, lib.count};
    return {};
}

// CreateClipRegion's SHAPE finds brushes through the graphics library's hook.
bool brushShape(fw::ObjectRef ref, BrushShape& out) {
    const Brush* brush = findBrush(ref);
    // A brush that is not found leaves `out` untouched, and the caller reports ERR_FINDBRUSH
    // itself.
    if (!brush) return false;
    out.width = brush->width;
    out.height = brush->height;
    // Borrowed pointer: the brush still owns the mask, so it must not be kept beyond the brush or
    // past a change of its planes. It is null for a brush without a mask, which CreateClipRegion
    // turns into ERR_NOMASKBRUSH.
    out.mask = brush->mask.get();
    return true;
}

// FILLTEXTURE tiles a brush's pixels through the drawing code's hook.
const Bitmap* brushTexture(fw::ObjectRef ref) {
    const Brush* brush = findBrush(ref);
    // Null stands both for an unknown brush and for one without a bitmap; the pixels stay owned by
    // the brush.
    return brush ? brush->bitmap.get() : nullptr;
}

}  // namespace

// Runs at library start-up. The first failing step ends the registration with its code, so the
// hooks and the shutdown step are put in place only after the commands, constants and object list
// are registered.
int32_t registerBrushLibrary(VmState* L) {
    fw::registerCommands(L, nullptr, kBrushCommands);
    if (int32_t err = fw::addLibraryEntry(kBrushCommands, "brush")) return err;
    if (int32_t err = fw::registerConstants(L, constantsOf("brush"), false)) return err;
    if (int32_t err = fw::registerObjectList(&brushList())) return err;
    // The hooks are read, changed in one field and written back whole. Setting a fresh
    // LibraryHooks instead would wipe the entries that others have put there; the drawing hooks
    // below follow the same pattern.
    LibraryHooks hooks = libraryHooks();
    hooks.findBrush = brushShape;
    setLibraryHooks(hooks);
    DrawHooks draw = drawHooks();
    draw.texture = brushTexture;
    setDrawHooks(draw);
    // The lambda keeps the VmState pointer, so the state must still exist when this stage runs.
    fw::addShutdownStep(fw::ShutdownStage::Brush, [L] {
        // An active selection may draw into a brush, so it has to end before the brushes go; in
        // the other order the output could be left pointing at freed planes.
        if (selectionActive()) endSelect();
        freeAllBrushes(L);
    });
    return ERR_NONE;
}

}  // namespace gfx
