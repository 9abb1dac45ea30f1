// Handlers of the text library, grouped by the file that implements them.
#pragma once

#include <cstdint>
#include <memory>

#include "display/layer.h"
#include "text/tags.h"
#include "vm/vm.h"

namespace text {

using vm::VmState;

// Script constants for "#NAME" values in tags.
ConstantResolver scriptConstants(VmState* L);
// The current font, opening the default bitmap font on first use (ERR_DEFFONT).
FontHandle& checkCurrentFont(VmState* L);

// Fonts (font_commands.cpp).
int cmdSetFont(VmState* L);
int cmdOpenFont(VmState* L);
int cmdUseFont(VmState* L);
int cmdCloseFont(VmState* L);
int cmdFreeGlyphCache(VmState* L);
int cmdAddFontPath(VmState* L);
int cmdGetAvailableFonts(VmState* L);
int cmdGetKerningPair(VmState* L);

// Output, cursor, attributes and metrics (text_commands.cpp).
int cmdPrint(VmState* L);
int cmdNPrint(VmState* L);
int cmdTextOut(VmState* L);
int cmdLocate(VmState* L);
int cmdSetMargins(VmState* L);
int cmdAddTab(VmState* L);
int cmdResetTabs(VmState* L);
int cmdSetFontColor(VmState* L);
int cmdSetFontStyle(VmState* L);
int cmdSetDefaultEncoding(VmState* L);
int cmdTextWidth(VmState* L);
int cmdTextHeight(VmState* L);
int cmdTextExtent(VmState* L);
int cmdInKeyStr(VmState* L);

// Text objects (textobject_commands.cpp).
int cmdCreateTextObject(VmState* L);
int cmdDisplayTextObject(VmState* L);
int cmdRotateTextObject(VmState* L);
int cmdScaleTextObject(VmState* L);
int cmdCopyTextObject(VmState* L);
int cmdFreeTextObject(VmState* L);
// InsertLayer's part for text objects (disp::ObjectLayerMaker).
std::unique_ptr<disp::Layer> insertedTextObjectLayer(VmState* L, int idIndex, int32_t x, int32_t y);

}  // namespace text
