// The embedded font files: .incbin pulls each file into .rodata at build time
// (paths from text.cmake).
#include "text/embedded_fonts.h"

// Places whole font files in read-only data and hands them out as spans. Each LV_EMBED assembles
// one file between a begin and an end label and declares both with C linkage, so that the names
// match the assembler's. The zero byte follows the end label and is not part of the span, and
// .previous returns to the section that was active before. Nothing is copied, so the spans stay
// valid for the whole run.
#define LV_EMBED(sym, path)                                                  \
    __asm__(".section .rodata\n.balign 16\n.global " #sym "_begin\n" #sym    \
            "_begin:\n.incbin \"" path "\"\n.global " #sym "_end\n" #sym     \
            "_end:\n.byte 0\n.previous\n");                                  \
    extern "C" const uint8_t sym##_begin[];                                  \
    extern "C" const uint8_t sym##_end[];

// The directory macro and the file name must both be string literals, because they are joined with
// the assembler text at compile time.
LV_EMBED(lv_font_vera_sans, LV_VERA_DIR "/Vera.ttf")
LV_EMBED(lv_font_vera_serif, LV_VERA_DIR "/VeraSe.ttf")
LV_EMBED(lv_font_vera_mono, LV_VERA_DIR "/VeraMono.ttf")
LV_EMBED(lv_font_fixed_5x8, LV_FIXED_DIR "/5x8-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_6x10, LV_FIXED_DIR "/6x10-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_6x13, LV_FIXED_DIR "/6x13-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_7x14, LV_FIXED_DIR "/7x14-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_9x15, LV_FIXED_DIR "/9x15-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_9x18, LV_FIXED_DIR "/9x18-ISO8859-1.pcf.gz")
LV_EMBED(lv_font_fixed_10x20, LV_FIXED_DIR "/10x20-ISO8859-1.pcf.gz")

namespace text {
namespace {

std::span<const uint8_t> between(const uint8_t* begin, const uint8_t* end) {
    return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

// Mono leaves the switch and takes the last return, so each path yields a span.
std::span<const uint8_t> veraFontData(VeraFace face) {
    switch (face) {
        case VeraFace::Sans: return between(lv_font_vera_sans_begin, lv_font_vera_sans_end);
        case VeraFace::Serif: return between(lv_font_vera_serif_begin, lv_font_vera_serif_end);
        case VeraFace::Mono: break;
    }
    return between(lv_font_vera_mono_begin, lv_font_vera_mono_end);
}

// The table is static because the returned span refers to it. Keep the heights ascending:
// openTopaz takes the last strike that fits, so a request for 16 gets the 15-pixel one.
std::span<const BitmapStrike> fixedBitmapStrikes() {
    static const BitmapStrike strikes[] = {
        {5, 8, between(lv_font_fixed_5x8_begin, lv_font_fixed_5x8_end)},
        {6, 10, between(lv_font_fixed_6x10_begin, lv_font_fixed_6x10_end)},
        {6, 13, between(lv_font_fixed_6x13_begin, lv_font_fixed_6x13_end)},
        {7, 14, between(lv_font_fixed_7x14_begin, lv_font_fixed_7x14_end)},
        {9, 15, between(lv_font_fixed_9x15_begin, lv_font_fixed_9x15_end)},
        {9, 18, between(lv_font_fixed_9x18_begin, lv_font_fixed_9x18_end)},
        {10, 20, between(lv_font_fixed_10x20_begin, lv_font_fixed_10x20_end)},
    };
    return strikes;
}

}  // namespace text
