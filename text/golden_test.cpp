// Golden frames of text: the three built-in fonts in every style, and the
// tags, alignment, wrapping, tab and encoding cases. Rendered with FreeType
// 2.12.1 (Debian 12); another FreeType may move pixels. On a mismatch the
// expected, actual and difference images are written to the working
// directory (the build tree);
// LV_UPDATE_GOLDEN=1 rewrites the expected files.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/error_codes.h"
#include "text/font_cache.h"
#include "text/text_ops.h"
#include "text/utf8.h"

namespace text {
namespace {

// Text is drawn onto a shared in-memory page and the result is compared, pixel for pixel, with
// stored PNG files. The fixture clears the page and resets the text state before each test, since
// both outlive a single test. The two drawing tests pick fonts and styles, draw through out, then
// hand the page to compareWithGolden, which reads the stored image or, in update mode, writes it.
// PrintMovesTheCursor compares no image and checks only cursor positions and error codes. Pixels
// are packed as 0xAARRGGBB in memory and as R, G, B, A bytes in PNG, so both helpers reorder them.
bool writePng(const std::string& path, const TextImage& img) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here with a nonzero value, so a failure in the calls
    // below ends in this branch, which frees the structs and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, img.width, img.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(img.width) * 4);
    for (int32_t y = 0; y < img.height; ++y) {
        for (int32_t x = 0; x < img.width; ++x) {
            uint32_t p = img.at(x, y);
            // Alpha sits in the top byte of the packed pixel but comes last in the PNG: 0xFF203040
            // becomes the bytes 20 30 40 FF.
            row[x * 4] = p >> 16 & 0xFF, row[x * 4 + 1] = p >> 8 & 0xFF, row[x * 4 + 2] = p & 0xFF;
            row[x * 4 + 3] = p >> 24;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

// Uses libpng's simplified API, which needs the version field set before the first call. On
// failure img is left untouched, because it is filled only after the whole file has been decoded.
bool readPng(const std::string& path, TextImage& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set between begin and finish, this makes libpng convert whatever the file holds to 8-bit
    // RGBA. PNG_IMAGE_SIZE depends on it too, so the buffer must be sized afterwards.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, which the flat index i * 4 below relies on.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) return false;
    img.width = static_cast<int32_t>(image.width);
    img.height = static_cast<int32_t>(image.height);
    img.pixels.resize(static_cast<size_t>(img.width) * img.height);
    for (size_t i = 0; i < img.pixels.size(); ++i)
        img.pixels[i] = uint32_t{bytes[i * 4 + 3]} << 24 | uint32_t{bytes[i * 4]} << 16 | uint32_t{bytes[i * 4 + 1]} << 8 |
                        bytes[i * 4 + 2];
    return true;
}

void compareWithGolden(const std::string& name, const TextImage& actual) {
    // Beside this file; the tests run in the build directory.
    std::string golden = (std::filesystem::path(__FILE__).parent_path() / "testdata" / (name + ".png")).string();
    // Only the presence of the variable counts, so even LV_UPDATE_GOLDEN=0 rewrites the file.
    // Nothing is compared in that mode.
    if (std::getenv("LV_UPDATE_GOLDEN")) {
        ASSERT_TRUE(writePng(golden, actual));
        return;
    }
    TextImage expected;
    ASSERT_TRUE(readPng(golden, expected)) << golden;
    // The sizes are compared as well because a 2x3 and a 3x2 image could hold equal pixel lists.
    bool same = expected.width == actual.width && expected.height == actual.height && expected.pixels == actual.pixels;
    if (same) return;
    std::string out = "golden-" + name;
    writePng(out + "-expected.png", expected);
    writePng(out + "-actual.png", actual);
    // One index addresses both images, so a difference image is made only for equal sizes. Equal
    // pixels turn black, differing ones magenta.
    if (expected.width == actual.width && expected.height == actual.height) {
        TextImage diff = actual;
        for (size_t i = 0; i < diff.pixels.size(); ++i)
            diff.pixels[i] = expected.pixels[i] == actual.pixels[i] ? 0xFF000000 : 0xFFFF00FF;
        writePng(out + "-diff.png", diff);
    }
    ADD_FAILURE() << name << " differs from " << golden << "; see " << out << "-*.png";
}

// Resolver for the named constants in the tag strings below. The comma expression stores the value
// first and then returns true; an unknown name returns false and leaves v alone.
bool constants(std::string_view name, double& v) {
    if (name == "RED") return v = 0xFF0000, true;
    if (name == "YELLOW") return v = 0xFFFF00, true;
    return false;
}

class GoldenTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextImage& page = headlessPage();
        std::fill(page.pixels.begin(), page.pixels.end(), 0xFF203040);
        resetTextState();
    }
    // Replaces only the font of the current attributes, so style, colours and references to the
    // attributes stay as they were. A failed ASSERT here leaves this helper, not the calling test.
    void useFont(const char* spec, int32_t size, int32_t engine = FONTENGINE_INBUILT) {
        FontHandle* f = nullptr;
        ASSERT_EQ(openFont(spec, size, engine, true, f), ERR_NONE);
        textSettings().attributes.font = f;
    }
    void out(int32_t x, int32_t y, std::string_view s, LayoutRequest layout = {}, int32_t encoding = 0) {
        TextRequest r;
        r.bytes = s;
        r.encoding = encoding;
        r.layout = layout;
        ASSERT_EQ(textOutAt(x, y, r, constants), ERR_NONE) << s;
    }
};

TEST_F(GoldenTest, FontsAndStyles) {
    struct Style {
        uint32_t bits;
        const char* label;
    } styles[] = {
        {STYLE_ANTIALIAS, "Antialiased"}, {STYLE_NORMAL, "Monochrome"},
        {STYLE_ANTIALIAS | STYLE_BOLD, "Bold"}, {STYLE_ANTIALIAS | STYLE_ITALIC, "Italic"},
        {STYLE_ANTIALIAS | STYLE_UNDERLINED, "Underlined"}, {STYLE_ANTIALIAS | STYLE_SHADOW, "Shadow"},
        {STYLE_ANTIALIAS | STYLE_EDGE, "Edge"}, {STYLE_ANTIALIAS | STYLE_SHADOW | STYLE_EDGE, "Shadow+edge"},
        {STYLE_EDGE | STYLE_SHADOW, "Mono shadow+edge"}, {STYLE_BOLD | STYLE_ITALIC, "Mono bold italic"},
    };
    const char* fonts[] = {kSansDefault, kSerifDefault, kMonoDefault};
    // Each font gets a column 212 pixels wide, starting at x = 8, 220 and 432. The ten styles take
    // rows 26 pixels apart from y = 8, which puts the accented line at y = 268.
    for (int f = 0; f < 3; ++f) {
        useFont(fonts[f], 18);
        TextAttributes& a = textSettings().attributes;
        a.shadowColor = 0x000000, a.shadowSize = 2, a.shadowDirection = SHDWSOUTHEAST;
        a.edgeColor = 0xC04000, a.edgeSize = 1;
        int32_t y = 8;
        for (const Style& s : styles) {
            a.style = s.bits;
            a.color = 0xFFFFFF;
            out(8 + f * 212, y, s.label);
            y += 26;
        }
        a.style = STYLE_ANTIALIAS;
        // In Latin-1 these bytes are Ä Ö Ü ä ö ü ß é; the default encoding 0 is used.
        out(8 + f * 212, y, "\xC4\xD6\xDC\xE4\xF6\xFC\xDF\xE9 {q}");
    }
    compareWithGolden("fonts-and-styles", headlessPage());
}

TEST_F(GoldenTest, TagsAlignmentWrapAndTabs) {
    useFont(kSansDefault, 16);
    TextAttributes& a = textSettings().attributes;
    a.style = STYLE_ANTIALIAS;
    out(8, 4, "[b]bold[/b] [i]italic[/i] [u]under[/u] a[[b]]c [color=#RED]x[color=$00FF00]y[/color]z[/color]");
    out(8, 26, "[shadow=$000000,2,3]shadow[/shadow] [edge=#YELLOW,1]edge[/edge] [shadow=$0000FF,3,5][edge=$FF0000,2]both");
    const char* para = "The quick brown fox jumps over the lazy dog. A verylongwordthatdoesnotfit stands alone.";
    int32_t x = 8;
    for (int32_t align : {ALIGN_LEFT, ALIGN_CENTER, ALIGN_RIGHT}) {
        LayoutRequest l;
        // layoutText aligns against the widest line of the block, not against the wrap width, so
        // centred and right-aligned text need not reach x + 190.
        l.align = align;
        l.wrap = 190;
        out(x, 60, para, l);
        x += 210;
    }
    // The stops must ascend, because layoutText finds the next one by binary search.
    textCursor().tabs = {120, 240, 360};
    out(8, 200, "Name\tSize\tKind\nVera.ttf\t65932\tsans\nVeraMono.ttf\t49224\tmono");
    LayoutRequest table;
    table.wrapTable = {250, 120, 60};
    out(8, 270, "wrap table: one two three four five six seven eight nine ten eleven", table);
    out(400, 270, "UTF-8: \xE2\x82\xAC \xC3\xA4 \xCE\xA9", {}, ENCODING_UTF8);
    // C0 AF is an overlong form of "/", which UTF-8 forbids, so this exercises malformed input.
    out(400, 290, "bad UTF-8 \xC0\xAF as Latin-1", {}, ENCODING_UTF8);
    useFont(kBitmapDefault, 8, FONTENGINE_NATIVE);
    // ANTIALIAS has to be cleared before drawing: layoutText returns ERR_ANTIALIAS for a font that
    // cannot do it, and out expects ERR_NONE.
    a.style = STYLE_NORMAL;
    out(400, 320, "topaz 8: fixed bitmap");
    a.style = STYLE_ITALIC | STYLE_BOLD;
    out(400, 332, "topaz bold italic");
    useFont(kBitmapDefault, 13, FONTENGINE_NATIVE);
    a.style = STYLE_UNDERLINED;
    out(400, 346, "topaz 13 underlined");
    compareWithGolden("tags-layout", headlessPage());
}

TEST_F(GoldenTest, PrintMovesTheCursor) {
    useFont(kSansDefault, 20);
    textSettings().attributes.style = STYLE_ANTIALIAS;
    ASSERT_EQ(setMargins(10, 300), ERR_NONE);
    ASSERT_EQ(printText("Hello ", true, constants), ERR_NONE);
    EXPECT_EQ(textCursor().y, 0);
    int32_t afterHello = textCursor().x;
    EXPECT_GT(afterHello, 10);
    ASSERT_EQ(printText("world, this line wraps at the right margin\n", true, constants), ERR_NONE);
    EXPECT_EQ(textCursor().x, 10);
    // Two line steps of 20 pixels: one for the wrap at the right margin, one for the newline.
    EXPECT_EQ(textCursor().y, 40);
    EXPECT_EQ(locateCursor(5, 100), ERR_NONE);  // outside the margins: left margin
    EXPECT_EQ(textCursor().x, 10);
    EXPECT_EQ(locateCursor(-100000, 0), ERR_NOCOORDCST);
    EXPECT_EQ(setMargins(5, 5), ERR_WRONGUSAGE);
}

}  // namespace
}  // namespace text
