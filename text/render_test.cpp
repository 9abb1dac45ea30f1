// Plain text runs against glyphs composed pixel by pixel, and splitting
// text image rows for the blit (alpha bytes, mask bits, colours) against a
// per-pixel evaluation, at widths around the steps of the vector paths.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "text/font_cache.h"
#include "text/layout.h"
#include "text/render.h"
#include "text/tags.h"
#include "text/utf8.h"

namespace text {
namespace {

// Glyphs placed one after another, each pixel by the rule: coverage 0
// keeps the pixel, 255 or an untouched pixel takes the colour, anything
// else blends. Bold and italic glyphs overlap their neighbours.
TextImage composeByPixel(const StyledText& styled, const TextLayout& layout, const TextImage& shape) {
    // Takes only the size and origin from the rendered image; the pixels are cleared and composed
    // anew.
    TextImage img = shape;
    std::fill(img.pixels.begin(), img.pixels.end(), 0u);
    for (const TextRun& run : layout.runs) {
        const TextAttributes& a = styled.attrs[run.attr];
        int32_t pen = run.x + img.originX;
        for (uint32_t i = 0; i < run.length; ++i) {
            const Glyph* g = getGlyph(*a.font, styled.chars[run.start + i], a.style & (STYLE_BOLD | STYLE_ITALIC | STYLE_ANTIALIAS));
            if (!g) continue;
            // The same placement as in the renderer: the pen plus the glyph's left, and the
            // baseline minus its top.
            const int32_t gx = pen + g->left, gy = run.y + img.originY + a.font->baseline - g->top;
            for (int32_t y = 0; y < g->height; ++y)
                for (int32_t x = 0; x < g->width; ++x) {
                    uint32_t c = g->coverage[static_cast<size_t>(y) * g->width + x];
                    // Clips pixel by pixel, where the renderer works out the visible column range
                    // once per glyph.
                    if (!c || gx + x < 0 || gx + x >= img.width || gy + y < 0 || gy + y >= img.height) continue;
                    uint32_t& p = img.pixels[static_cast<size_t>(gy + y) * img.width + gx + x];
                    if (c == 255 || !(p >> 24)) p = c << 24 | (a.color & 0xFFFFFF);
                    else blendPixel(p, a.color & 0xFFFFFF, c);
                }
            pen += g->advance;
        }
    }
    return img;
}

TEST(RenderText, PlainRunsEqualGlyphsComposedPixelByPixel) {
    // A fixed seed gives the same fonts, styles and lines in each run, so a failing round can be
    // repeated.
    std::mt19937 rng(8);
    const char* fonts[] = {kSansDefault, kSerifDefault, kMonoDefault};
    // None of these has a shadow or an edge, and the font below uses the inbuilt engine, so
    // renderText takes its direct path from the glyph cache in all rounds.
    const uint32_t styles[] = {STYLE_ANTIALIAS, STYLE_ANTIALIAS | STYLE_BOLD, STYLE_ANTIALIAS | STYLE_ITALIC,
                               STYLE_ANTIALIAS | STYLE_BOLD | STYLE_ITALIC, STYLE_NORMAL, STYLE_ITALIC};
    for (int round = 0; round < 60; ++round) {
        FontHandle* font = nullptr;
        // Sizes run from 9 to 38 pixels, and each of the three fonts gets 20 of the 60 rounds.
        ASSERT_EQ(openFont(fonts[round % 3], 9 + static_cast<int32_t>(rng() % 30), FONTENGINE_INBUILT, true, font), 0);
        TextAttributes base;
        base.font = font;
        base.style = styles[rng() % std::size(styles)];
        base.color = rng() & 0xFFFFFF;
        std::string line;
        // One to 30 characters from space to '~', which includes brackets.
        for (int n = 1 + static_cast<int>(rng() % 30); n > 0; --n) line += static_cast<char>(' ' + rng() % 95);
        std::vector<uint32_t> chars;
        decodeText(line, 0, chars);
        StyledText styled;
        // With tags off, random brackets stay text and no constant is looked up, so no resolver is
        // needed. A doubled bracket still shrinks to one, but both sides of the comparison start
        // from the same parsed characters.
        ASSERT_EQ(parseTags(chars, base, false, nullptr, styled), 0);
        TextLayout layout;
        ASSERT_EQ(layoutText(styled, {}, layout), 0);
        TextImage image;
        ASSERT_EQ(renderText(styled, layout, image), 0);
        TextImage expected = composeByPixel(styled, layout, image);
        ASSERT_EQ(image.pixels, expected.pixels) << "\"" << line << "\" style " << base.style << " size " << font->pixelSize;
    }
}

TEST(SplitImageRow, AlphaMaskAndColourPerPixel) {
    std::mt19937 rng(3);
    // The vector path takes 16 pixels a step: 15 uses only the scalar loop, 16 only the vector
    // one, and 50 makes three steps with two pixels left over. Width 0 must write nothing.
    for (int32_t width : {0, 1, 7, 8, 15, 16, 17, 31, 32, 33, 50, 64, 100}) {
        std::vector<uint32_t> row(static_cast<size_t>(width));
        // Mostly untouched or fully covered pixels, some partial, any colour.
        for (uint32_t& p : row) {
            // About a third of the pixels get alpha 0, a third 255 and the rest a random value.
            uint32_t a = rng() % 3 == 0 ? 0 : (rng() % 2 ? 255 : rng() & 0xFF);
            p = a << 24 | (rng() & 0xFFFFFF);
        }
        // Each buffer has one element more than the row needs, whose value must survive. The mask
        // bits start at 0 because leftover pixels are ORed in.
        std::vector<uint8_t> alpha(row.size() + 1, 0xAA), bits((row.size() + 7) / 8 + 1, 0);
        std::vector<uint32_t> rgb(row.size() + 1, 0xDEADBEEF);
        // Two calls, since a row gives either alpha bytes or mask bits; the second also covers a
        // null rgb.
        splitImageRow(row.data(), width, alpha.data(), nullptr, rgb.data());
        splitImageRow(row.data(), width, nullptr, bits.data(), nullptr);
        for (int32_t x = 0; x < width; ++x) {
            ASSERT_EQ(alpha[x], row[x] >> 24) << "width " << width << " x " << x;
            ASSERT_EQ(rgb[x], row[x] & 0xFFFFFF) << "width " << width << " x " << x;
            // Pixel 10 is found in byte 1, shifted down by 7 - 2 = 5.
            ASSERT_EQ((bits[x >> 3] >> (7 - (x & 7))) & 1, row[x] >> 24 ? 1 : 0) << "width " << width << " x " << x;
        }
        EXPECT_EQ(alpha[width], 0xAA) << "nothing past the row";
        EXPECT_EQ(rgb[width], 0xDEADBEEF) << "nothing past the row";
        EXPECT_EQ(bits[(width + 7) / 8], 0) << "nothing past the row";
    }
}

}  // namespace
}  // namespace text
