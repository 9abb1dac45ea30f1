// Fonts: the inbuilt sizing rule, the native engine and its fallbacks, the
// glyph caches, kerning, scaling and the font list against fc-scan.
// Glyph shapes depend on FreeType 2.12.1 (Debian 12).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "text/font.h"
#include "text/font_cache.h"
#include "text/embedded_fonts.h"
#include "text/font_list.h"
#include "io/virtual_names.h"
#include "tests/support/temp_dir.h"

namespace text {
namespace {

FontHandle* open(const std::string& spec, int32_t size, int32_t engine = FONTENGINE_NATIVE, bool cache = true) {
    FontHandle* f = nullptr;
    // A failed open is recorded but does not end the test, so the result may be null.
    EXPECT_EQ(openFont(spec, size, engine, cache, f), ERR_NONE) << spec;
    return f;
}

// Tallest Latin-1 glyph: largest top plus largest depth over 33..255.
int32_t latin1Span(FontHandle& f, uint32_t style) {
    int32_t top = 0, depth = 0;
    for (uint32_t c = 33; c <= 255; ++c) {
        const Glyph* g = getGlyph(f, c, style);
        if (!g || g->height == 0) continue;
        top = std::max(top, g->top);
        depth = std::max(depth, g->height - g->top);
    }
    return top + depth;
}

TEST(InbuiltFont, SizeIsTheTallestLatin1Glyph) {
    struct Case {
        const char* spec;
        int32_t size;
    } cases[] = {{kSansDefault, 20}, {kSerifDefault, 20}, {kMonoDefault, 20}, {kSansDefault, 12}, {kSansDefault, 48}};
    for (const Case& c : cases) {
        FontHandle* f = open(c.spec, c.size);
        ASSERT_TRUE(f);
        // The native engine was asked for, yet these reserved names open with the inbuilt one.
        EXPECT_EQ(f->kind, EngineKind::Inbuilt);
        EXPECT_EQ(f->height, c.size);
        // Hinting moves edges by a pixel either way of the scaled extent.
        EXPECT_NEAR(latin1Span(*f, STYLE_ANTIALIAS), c.size, 1) << c.spec << " " << c.size;
    }
    FontHandle* sans = open(kSansDefault, 20);
    EXPECT_EQ(sans->name, "Bitstream Vera Sans");
    EXPECT_EQ(latin1Span(*sans, STYLE_ANTIALIAS), 20);
    // The reference-glyph rule: (top + 1 + size - depth) / 2 from A, À, Ä, q.
    int32_t top = 0, depth = 0;
    // The same four codes and rounding as in referenceBaseline, worked out again from the finished
    // glyphs to check the stored baseline.
    for (uint32_t c : {65u, 192u, 196u, 113u}) {
        const Glyph* g = getGlyph(*sans, c, STYLE_ANTIALIAS);
        top = std::max(top, g->top);
        depth = std::max(depth, g->height - g->top);
    }
    EXPECT_EQ(sans->baseline, (top + 1 + 20 - depth) / 2);
}

TEST(InbuiltFont, TinySizesGetAFacePixelSizeOfAtLeastOne) {
    // Size 0 is accepted here, while -1 is refused in OpeningFailures.
    for (int32_t size : {0, 1, 2}) {
        FontHandle* f = open(kSansDefault, size);
        ASSERT_TRUE(f);
        EXPECT_GE(f->pixelSize, 1);
        EXPECT_TRUE(getGlyph(*f, 'A', STYLE_ANTIALIAS));
    }
}

TEST(FontCache, ReopeningReturnsTheSameFontWithItsScaleReset) {
    FontHandle* a = open(kSerifDefault, 17);
    // The scale belongs to the shared cached font, so 17 * 2.0 gives 34 for everyone holding it
    // until it is opened again.
    setFontScale(*a, 2.0, 2.0);
    EXPECT_EQ(a->height, 34);
    FontHandle* b = open(":::DEFAULT_SERIF", 17);
    // The capitals show that the reserved name is found without regard to case.
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->scaleX, 1.0);
    EXPECT_EQ(b->height, 17);
    EXPECT_NE(open(kSerifDefault, 17, FONTENGINE_NATIVE, false), a);  // the cache flag is part of the key
}

TEST(FontCache, OpeningFailures) {
    FontHandle* f = nullptr;
    // A name with directories in it gives ERR_FONTPATH here, while the missing plain file name
    // below gives ERR_OPENFONT.
    EXPECT_EQ(openFont("some/dir/font", 10, FONTENGINE_NATIVE, true, f), ERR_FONTPATH);
    EXPECT_EQ(openFont("No Such Family Anywhere", 10, FONTENGINE_INBUILT, true, f), ERR_OPENFONT);
    EXPECT_EQ(fw::errorText(), "Cannot open font No Such Family Anywhere with size 10!");
    EXPECT_EQ(openFont("missing-file.ttf", 10, FONTENGINE_INBUILT, true, f), ERR_OPENFONT);
    // The size is above kMaxFontSize (2048), so it is refused even though the same font opens at
    // 20 elsewhere.
    EXPECT_EQ(openFont(kSansDefault, 100000, FONTENGINE_INBUILT, true, f), ERR_OPENFONT);  // no giant glyphs
    EXPECT_EQ(openFont(kSansDefault, -1, FONTENGINE_INBUILT, true, f), ERR_OPENFONT);
}

TEST(FontCache, AFailedInbuiltOpenRetriesNatively) {
    // A bitmap font is refused by the inbuilt engine (it needs outlines);
    // the retry finds it among the platform's fonts by the same name.
    FontHandle* f = open("topaz", 8, FONTENGINE_INBUILT);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->kind, EngineKind::Bitmap);
    EXPECT_FALSE(f->antialiasCapable);
}

// Fonts inside an applet arrive as windows into the applet file.
TEST(FontCache, FontsInsideTheApplet) {
    testsupport::TempDir dir;
    std::string applet = dir.file("applet.lva");
    std::span<const uint8_t> vera = veraFontData(VeraFace::Serif);
    {
        // The inner block closes the stream, so the whole applet is written out before a font is
        // opened from it.
        std::ofstream out(applet, std::ios::binary);
        out << "HEADER--";
        out.write(reinterpret_cast<const char*>(vera.data()), static_cast<std::streamsize>(vera.size()));
        out << "garbage that is no font at all";
    }
    FontHandle* f = nullptr;
    // The font starts at 8, the length of "HEADER--".
    std::string good = io::makeChunkName(8, vera.size(), "serif.ttf", applet);
    ASSERT_EQ(openFont(good, 18, FONTENGINE_NATIVE, true, f), ERR_NONE);
    EXPECT_EQ(f->name, "Bitstream Vera Serif");
    EXPECT_EQ(f->kind, EngineKind::Inbuilt);
    // This window starts right behind the font and covers the 30 characters of text. It can be
    // read but holds no face, hence ERR_OPENFONT; the missing applet below gives ERR_READFILE with
    // the inner file name as the error text.
    std::string bad = io::makeChunkName(8 + vera.size(), 30, "bad.ttf", applet);
    EXPECT_EQ(openFont(bad, 18, FONTENGINE_INBUILT, true, f), ERR_OPENFONT);
    std::string outside = io::makeChunkName(8, vera.size(), "gone.ttf", dir.file("missing.lva"));
    EXPECT_EQ(openFont(outside, 18, FONTENGINE_INBUILT, true, f), ERR_READFILE);
    EXPECT_EQ(fw::errorText(), "gone.ttf");
}

TEST(NativeFont, TopazIsAFixedBitmapStrike) {
    struct Case {
        // The height snaps to a strike instead of scaling: 9 goes down to 8, 4 goes up to 8 and
        // 100 stops at 20.
        int32_t requested, height;
    } cases[] = {{8, 8}, {9, 8}, {13, 13}, {4, 8}, {100, 20}};
    for (const Case& c : cases) {
        FontHandle* f = open(kBitmapDefault, c.requested);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->kind, EngineKind::Bitmap);
        EXPECT_EQ(f->height, c.height);
        const Glyph* g = getGlyph(*f, 'A', 0);
        ASSERT_TRUE(g);
        EXPECT_GT(g->height, 0);
        EXPECT_LE(g->height, c.height);
    }
}

TEST(NativeFont, PlatformFontByFamilyName) {
    FontHandle* f = nullptr;
    // The platform's fonts differ between machines, so a missing DejaVu skips the test instead of
    // failing it.
    if (openFont("DejaVu Sans", 16, FONTENGINE_NATIVE, true, f) != ERR_NONE) GTEST_SKIP() << "no DejaVu fonts";
    EXPECT_EQ(f->kind, EngineKind::Outline);
    EXPECT_EQ(f->name, "DejaVu Sans");
    EXPECT_TRUE(f->antialiasCapable);
    EXPECT_TRUE(getGlyph(*f, 0x20AC, STYLE_ANTIALIAS));  // beyond Latin-1
    EXPECT_EQ(openFont("DejaVu Sans.font", 16, FONTENGINE_NATIVE, true, f), ERR_NONE);
}

TEST(GlyphCache, KeepsPlainGlyphsOfEveryCodeAndBypassesSyntheticStyles) {
    FontHandle* f = open(kSansDefault, 15);
    const Glyph* a = getGlyph(*f, 'a', STYLE_ANTIALIAS);
    // Equal pointers show that the glyph came from the cache and was not rendered again.
    EXPECT_EQ(getGlyph(*f, 'a', STYLE_ANTIALIAS), a);
    EXPECT_NE(getGlyph(*f, 'a', 0), a);  // monochrome has its own cache
    const Glyph* euro = getGlyph(*f, 0x20AC, STYLE_ANTIALIAS);
    EXPECT_EQ(getGlyph(*f, 0x20AC, STYLE_ANTIALIAS), euro);
    EXPECT_EQ(f->antialiased.beyond.count(0x20AC), 1u);
    // The bold glyph is requested for its side effect alone: the plain slot for 'b' must stay
    // empty, or later plain text would be drawn bold.
    getGlyph(*f, 'b', STYLE_ANTIALIAS | STYLE_BOLD);
    EXPECT_FALSE(f->antialiased.latin1['b']);
    const Glyph* mono = getGlyph(*f, 'a', 0);
    EXPECT_TRUE(std::all_of(mono->coverage.begin(), mono->coverage.end(), [](uint8_t c) { return c == 0 || c == 255; }));
    // The glyph pointers taken above are not used after this; the checks look at the cache itself.
    freeGlyphCaches(*f);
    EXPECT_FALSE(f->antialiased.latin1['a']);
    EXPECT_TRUE(f->antialiased.beyond.empty());
}

TEST(Kerning, VeraPairsAgainstTheFacesOwnTable) {
    FontHandle* f = open(kSansDefault, 40);
    // "AV" kerns negatively in Vera Sans; "AA" not at all.
    int32_t av = fontKerning(*f, 'A', 'V');
    EXPECT_LT(av, 0);
    EXPECT_EQ(fontKerning(*f, 'A', 'A'), 0);
    FT_Vector v;
    FT_Get_Kerning(f->face, FT_Get_Char_Index(f->face, 'A'), FT_Get_Char_Index(f->face, 'V'), FT_KERNING_UNSCALED, &v);
    // Font units are scaled to pixels and cut towards zero: -150 units at 40 pixels with 2048 per
    // em is -2.93 and gives -2. The 64-bit product keeps large values from overflowing.
    EXPECT_EQ(av, static_cast<int32_t>(int64_t{v.x} * f->pixelSize / f->face->units_per_EM));
}

TEST(FontScale, ChangesHeightBaselineAndGlyphs) {
    FontHandle* f = open(kSansDefault, 21, FONTENGINE_INBUILT);
    // The width is copied, since the glyph behind the pointer may go when the scale changes.
    int32_t w1 = getGlyph(*f, 'M', STYLE_ANTIALIAS)->width;
    setFontScale(*f, 2.0, 1.5);
    EXPECT_EQ(f->height, 32);  // ceil(31.5)
    // The width should about double; one and a half times leaves room for rounding and hinting.
    EXPECT_GT(getGlyph(*f, 'M', STYLE_ANTIALIAS)->width, w1 * 3 / 2);
    setFontScale(*f, 1.0, 1.0);
    // A scale replaces the previous one and does not multiply it, so 1.0 brings the first width
    // back.
    EXPECT_EQ(getGlyph(*f, 'M', STYLE_ANTIALIAS)->width, w1);
}

// fc-scan is the oracle for family, style, weight and slant of a file.
TEST(FontList, FamilyStyleWeightAndSlantAgreeWithFcScan) {
    const std::string dir = "/usr/share/fonts/truetype/ttf-bitstream-vera";
    if (std::system("fc-scan --version > /dev/null 2>&1") != 0 || !std::filesystem::is_directory(dir))
        GTEST_SKIP() << "fc-scan or the Vera fonts missing";
    ASSERT_EQ(addFontPath(dir), ERR_NONE);
    ASSERT_EQ(addFontPath(dir + "/"), ERR_NONE);
    // Both spellings must end up as one entry. The count of 1 also relies on no earlier test
    // having left a directory in the search path.
    EXPECT_EQ(fontSearchPath().size(), 1u);
    std::vector<FontListEntry> list = scanAvailableFonts();
    int checked = 0;
    for (const FontListEntry& e : list) {
        if (!e.fromSearchPath) continue;
        std::string cmd = "fc-scan --format '%{family[0]}|%{style[0]}|%{weight}|%{slant}' '" + e.file + "'";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512] = {0};
        size_t n = fread(buf, 1, sizeof buf - 1, p);
        pclose(p);
        std::string line(buf, n);
        // The three bars split the line into family, style, weight and slant; a missing last bar
        // stops the test before stoi sees broken text.
        size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        ASSERT_NE(c, std::string::npos) << line;
        EXPECT_EQ(e.family, line.substr(0, a)) << e.file;
        EXPECT_TRUE(e.name == displayFontName(e.family, line.substr(a + 1, b - a - 1)) || e.name == e.family) << e.file;
        EXPECT_EQ(e.weight, std::stoi(line.substr(b + 1, c - b - 1))) << e.file;
        EXPECT_EQ(e.slant, std::stoi(line.substr(c + 1))) << e.file;
        ++checked;
    }
    // Without this the test would pass on a list in which nothing was compared.
    EXPECT_GT(checked, 0);
    FontListEntry found;
    EXPECT_TRUE(findFontFile("Bitstream Vera Serif Bold", found));
    EXPECT_EQ(found.weight, 200);
    // The search path is shared by the whole program, so it is emptied for the tests that follow.
    clearFontSearchPath();
    EXPECT_EQ(addFontPath("/no/such/dir"), ERR_LOCK2);
}

}  // namespace
}  // namespace text
