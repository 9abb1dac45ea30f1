// The text cursor, the program-wide text settings and the one place where
// rendered text enters the output.
//
// Until displays own a text cursor each, one cursor serves the program; the
// output is reached through a hook that the graphics side fills in. Without
// it, text goes to a page of our own (640 x 480), which tests read back.
#pragma once

#include <cstdint>
#include <vector>

#include "text/render.h"
#include "text/text_attributes.h"

namespace text {

struct TextCursor {
    int32_t x = 0, y = 0;
    int32_t leftMargin = 0, rightMargin = 639;
    std::vector<int32_t> tabs;  // absolute x positions, ascending, at most 32
};

struct TextSettings {
    TextAttributes attributes;
    int32_t encoding = 0;  // ENCODING_ISO8859_1 or ENCODING_UTF8
};

TextSettings& textSettings();
TextCursor& textCursor();

// What is being drawn: layers (when they come) keep Print and TextOut
// apart, and text objects are drawn as images.
enum class TextDrawKind { Print, TextOut, TextObject };

// The output as text sees it: its size and how an image is drawn at (x, y)
// (the image's top left corner). Errors are the output's refusals.
struct TextOutputHooks {
    bool (*size)(int32_t& width, int32_t& height) = nullptr;
    int32_t (*draw)(const TextImage& image, int32_t x, int32_t y, TextDrawKind kind) = nullptr;
};
void setTextOutputHooks(const TextOutputHooks& hooks);

// Size of the current output (640 x 480 for the page of our own).
void outputSize(int32_t& width, int32_t& height);
// Draws an image whose block origin goes to (x, y).
int32_t drawTextImage(const TextImage& image, int32_t x, int32_t y, TextDrawKind kind);

// The page of our own, used while no output hook is installed.
TextImage& headlessPage();

// Resets cursor, margins, tabs, style and encoding (program start and tests).
void resetTextState();

}  // namespace text
