// The font files built into the player's read-only data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace text {

// The three Vera faces behind the reserved TrueType names.
enum class VeraFace { Sans, Serif, Mono };
std::span<const uint8_t> veraFontData(VeraFace face);

// The bitmap strikes that serve "topaz": X11 "fixed" in ISO 8859-1, smallest
// first, each a gzip-compressed PCF file that FreeType reads from memory.
struct BitmapStrike {
    int32_t width;
    int32_t height;
    std::span<const uint8_t> data;
};
std::span<const BitmapStrike> fixedBitmapStrikes();

}  // namespace text
