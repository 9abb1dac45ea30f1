// The text cursor, the program-wide text settings and the one place where
// rendered text enters the output device.
//
// Text margins belong to the current output device (graphics keeps them
// with its clip region); every display keeps its own text cursor (position
// and tab stops) in its output. Without a display, text goes to a 640 x 480
// page of our own, which tests read back, with a cursor and margins of our
// own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/draw_shape.h"
#include "graphics/output.h"
#include "graphics/pixel_format.h"
#include "text/render.h"
#include "text/text_attributes.h"

namespace text {

using gfx::TextCursor;

struct TextSettings {
    TextAttributes attributes;
    int32_t encoding = 0;  // ENCODING_ISO8859_1 or ENCODING_UTF8
};

TextSettings& textSettings();
// The cursor of the current display (the display that is the output, else
// the current one even while a brush or picture is selected), or the page's.
TextCursor& textCursor();
// Why text may not be drawn at the cursor now: a brush, anim frame, BGPic,
// mask or alpha channel as output, a display in double buffering or in
// refresh mode. 0 when it may.
int32_t cursorTextRefusal();

// Left and right text margin (inclusive) of the current output.
void textMargins(int32_t& left, int32_t& right);
void setTextMargins(int32_t left, int32_t right);

// What is drawn: the PRINT and TEXTOUT layers (when layers come) keep them
// apart; text objects are drawn as images.
enum class TextDrawKind { Print, TextOut, TextObject };

// Size of the current output (the page of our own without one).
void outputSize(int32_t& width, int32_t& height);
// Leading edge of the active clip region (0 without one), for positions.
void outputEdge(int32_t& x, int32_t& y);
// Draws an image whose block origin goes to (x, y): through SAFEBLT into the
// current output (with its alpha channel, or its mask for monochrome text),
// else into the page of our own. A PRINT or TEXTOUT layer keeps `params`
// (what the text was drawn from) to draw it again.
int32_t drawTextImage(const TextImage& image, int32_t x, int32_t y, TextDrawKind kind,
                      std::shared_ptr<const gfx::LayerParams> params = nullptr);
// The image as a bitmap of `format` with an alpha channel (anti-aliased) or
// a mask. ERR_MEM.
int32_t textImagePlanes(const TextImage& image, gfx::PixelFormat format, gfx::ShapeImage& out);
// Whether Print and TextOut leave layers now.
bool textLayersOn();

// The page of our own, used while no output device exists.
TextImage& headlessPage();

// Resets cursor, margins, tabs, style and encoding (program start and tests).
void resetTextState();

}  // namespace text
