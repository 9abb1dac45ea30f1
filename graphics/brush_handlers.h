// Handlers of the brush and bgpic libraries, by file, and the raising
// lookups they share.
#pragma once

#include "graphics/brush.h"
#include "vm/vm.h"

namespace gfx {

using vm::VmState;

// Lookups that raise ERR_FINDBRUSH / ERR_FINDBGPIC with the number, or
// ERR_FINDARRAY for a handle.
Brush& checkBrush(VmState* L, int index);
BGPic& checkBGPic(VmState* L, int index);
// The modification guard: not the output device (1149 / 1378), a raster
// record (1388 / 1390), no hardware brush (1497), not locked (1314); then
// layers that show it get their copy.
Brush& checkBrushForChange(VmState* L, int index);
BGPic& checkBGPicForChange(VmState* L, int index);
// Before a creating command replaces the record under its identifier.
void checkBrushReplaceable(VmState* L, fw::ObjectIdArg id);
void checkBGPicReplaceable(VmState* L, fw::ObjectIdArg id);
// Links the record and pushes its handle for a Nil identifier; the result count.
int finishNewBrush(VmState* L, std::unique_ptr<Brush> brush, fw::ObjectIdArg id);
int finishNewBGPic(VmState* L, std::unique_ptr<BGPic> bgpic, fw::ObjectIdArg id);
// Reads a gradient's type, colours, angle and option table from argument `first` on.
void readGradientArgs(VmState* L, int first, Gradient& gradient);

// brush_commands.cpp
int cmdCreateBrush(VmState* L);
int cmdCopyBrush(VmState* L);
int cmdFreeBrush(VmState* L);
int cmdGetBrushLink(VmState* L);
int cmdConvertToBrush(VmState* L);
int cmdBrushToBGPic(VmState* L);
int cmdBGPicToBrush(VmState* L);
int cmdCreateGradientBrush(VmState* L);
int cmdCreateTexturedBrush(VmState* L);
int cmdGrabDesktop(VmState* L);

// brush_commands_planes.cpp
int cmdSetBrushTransparency(VmState* L);
int cmdChangeBrushTransparency(VmState* L);
int cmdDeleteMask(VmState* L);
int cmdDeleteAlphaChannel(VmState* L);
int cmdInvertMask(VmState* L);
int cmdInvertAlphaChannel(VmState* L);
int cmdReadBrushPixel(VmState* L);
int cmdWriteBrushPixel(VmState* L);
int cmdBrushToRGBArray(VmState* L);
int cmdRGBArrayToBrush(VmState* L);
int cmdSelectBrush(VmState* L);
int cmdSelectMask(VmState* L);
int cmdSelectAlphaChannel(VmState* L);
int cmdSetMaskMode(VmState* L);
int cmdSetAlphaIntensity(VmState* L);

// brush_commands_files.cpp
int cmdLoadBrush(VmState* L);
int cmdSaveBrush(VmState* L);
int cmdIsPicture(VmState* L);

// bgpic_commands.cpp
int cmdCreateBGPic(VmState* L);
int cmdLoadBGPic(VmState* L);
int cmdCreateGradientBGPic(VmState* L);
int cmdCreateTexturedBGPic(VmState* L);
int cmdCopyBGPic(VmState* L);
int cmdFreeBGPic(VmState* L);
int cmdScaleBGPic(VmState* L);
int cmdSelectBGPic(VmState* L);
int cmdEndSelect(VmState* L);

// brush_transform_commands.cpp
int cmdScaleBrush(VmState* L);
int cmdRotateBrush(VmState* L);
int cmdTransformBrush(VmState* L);
int cmdFlipBrush(VmState* L);
int cmdCropBrush(VmState* L);
int cmdTrimBrush(VmState* L);
int cmdBrushToGray(VmState* L);
int cmdInvertBrush(VmState* L);
int cmdBrushToMonochrome(VmState* L);
int cmdSolarizeBrush(VmState* L);
int cmdGammaBrush(VmState* L);
int cmdTintBrush(VmState* L);
int cmdSepiaToneBrush(VmState* L);
int cmdContrastBrush(VmState* L);
int cmdModulateBrush(VmState* L);
int cmdPixelateBrush(VmState* L);
int cmdBlurBrush(VmState* L);
int cmdSharpenBrush(VmState* L);
int cmdEdgeBrush(VmState* L);
int cmdEmbossBrush(VmState* L);
int cmdCharcoalBrush(VmState* L);
int cmdOilPaintBrush(VmState* L);
int cmdSwirlBrush(VmState* L);
int cmdWaterRippleBrush(VmState* L);
int cmdBarrelDistortBrush(VmState* L);
int cmdPolarDistortBrush(VmState* L);
int cmdArcDistortBrush(VmState* L);
int cmdPerspectiveDistortBrush(VmState* L);
int cmdMixBrush(VmState* L);
int cmdFloodFill(VmState* L);
int cmdReplaceColors(VmState* L);
int cmdRasterizeBrush(VmState* L);
int cmdCreateBorderBrush(VmState* L);
int cmdCreateShadowBrush(VmState* L);

int32_t registerBrushLibrary(VmState* L);
int32_t registerBGPicLibrary(VmState* L);

}  // namespace gfx
