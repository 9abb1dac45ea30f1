// Golden frames of the shapes: every shape in every fill style under every
// form style, and the gradient styles, compared with PNGs under tests/draw.
// LV_UPDATE_GOLDENS=1 rewrites them; a mismatch leaves expected, actual and
// difference images in the build directory.
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/applet_builder.h"
// (first: the fixture uses it)
#include "graphics/draw_test_fixture.h"

namespace gfx {
namespace {

namespace fs = std::filesystem;

// A minimal PNG codec for 8-bit RGB, enough for our own golden files.
struct Image {
    int32_t width = 0, height = 0;
    // Three bytes per pixel, rows from top to bottom with no padding, so the size is width *
    // height * 3.
    std::vector<uint8_t> rgb;
};

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    // PNG numbers are big-endian, so the top byte goes first: a width of 160 becomes 00 00 00 A0.
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    putBe32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is noted after
    // the length is written.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBe32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

bool writePng(const fs::path& path, const Image& image) {
    std::vector<uint8_t> raw;
    for (int32_t y = 0; y < image.height; ++y) {
        // Each PNG row begins with a filter byte, and 0 means unfiltered. A row of 160 pixels
        // therefore takes 481 bytes.
        raw.push_back(0);
        auto row = image.rgb.begin() + static_cast<ptrdiff_t>(y) * image.width * 3;
        raw.insert(raw.end(), row, row + image.width * 3);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
    // compressBound gives only an upper limit. compress2 has replaced it with the real size, and
    // the unused rest must not end up in the chunk.
    packed.resize(packedSize);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, header;
    putBe32(header, static_cast<uint32_t>(image.width));
    putBe32(header, static_cast<uint32_t>(image.height));
    // Bit depth 8, colour type 2 (RGB), then the standard compression and filter methods and no
    // interlacing. readPng insists on the same depth, colour type and interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    putChunk(out, "IHDR", header);
    putChunk(out, "IDAT", packed);
    putChunk(out, "IEND", {});
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return bool(file);
}

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

bool readPng(const fs::path& path, Image& image) {
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that can't be opened yields no bytes and is refused here, so a missing golden counts
    // as unreadable.
    if (data.size() < 8) return false;
    std::vector<uint8_t> packed;
    // Starts after the 8-byte signature. The 12 bytes around each chunk body are its length, type
    // and checksum.
    for (size_t at = 8; at + 12 <= data.size();) {
        uint32_t length = be32(&data[at]);
        if (at + 12 + length > data.size()) return false;
        std::string type(reinterpret_cast<const char*>(&data[at + 4]), 4);
        const uint8_t* body = &data[at + 8];
        if (type == "IHDR") {
            image.width = static_cast<int32_t>(be32(body));
            image.height = static_cast<int32_t>(be32(body + 4));
            if (body[8] != 8 || body[9] != 2 || body[12] != 0 || image.width > 4096 || image.height > 4096) return false;
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks, so their bodies are
            // joined before unpacking.
            packed.insert(packed.end(), body, body + length);
        }
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(image.width) * 3;
    std::vector<uint8_t> raw((stride + 1) * image.height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // The unpacked size has to match the header exactly, since the loop below indexes every row by
    // the stride computed from it.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK || rawSize != raw.size())
        return false;
    image.rgb.assign(stride * image.height, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* in = &raw[y * (stride + 1)];
        uint8_t* out = &image.rgb[y * stride];
        // Points into the rows already decoded, because filters refer to final pixel values, not
        // to the filtered bytes in raw.
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel of the pixel to the left, b the one above and c the one above
            // left. Neighbours outside the image count as 0.
            int a = i >= 3 ? out[i - 3] : 0, b = up ? up[i] : 0, c = up && i >= 3 ? up[i - 3] : 0;
            int pred = 0;
            // The writer uses only filter 0, but all five are decoded, so a golden saved again by
            // another PNG tool still reads.
            switch (in[0]) {
            case 0: break;
            case 1: pred = a; break;
            case 2: pred = b; break;
            case 3: pred = (a + b) / 2; break;
            case 4: {
                int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                // Picks the neighbour nearest to a + b - c, with ties going to a, then b. For a =
                // 10, b = 20, c = 12 the estimate is 18 and the distances are 8, 2 and 6, so b is
                // chosen.
                pred = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                break;
            }
            default: return false;
            }
            // Filter sums wrap at 256: a stored 100 with a prediction of 200 gives 44.
            out[i] = static_cast<uint8_t>(in[1 + i] + pred);
        }
    }
    return true;
}

// Every shape once, small. The star crosses itself (non-zero winding fills
// its middle).
const char* kShapes = R"(
Cls($FFFFFF)
Box(2, 2, 20, 14, $2040C0)
Box(26, 2, 20, 14, $2040C0, {roundlevel = 60})
Box(50, 2, 14, 14, $2040C0, {cornera = 100, cornerc = 30})
Circle(68, 2, 7, $C02020)
Ellipse(86, 3, 11, 6, $20A040)
Arc(112, 2, 10, 7, 30, 270, $8020A0)
Arc(136, 2, 7, 7, 200, 20, $8020A0, False)
Line(2, 22, 30, 36, $000000)
Line(34, 36, 60, 24, $0000FF, {thickness = 3})
Polygon(64, 20, {10, 0, 13, 8, 20, 8, 14, 12, 17, 20, 10, 15, 3, 20, 6, 12, 0, 8, 7, 8}, 10, $C08000)
Polygon(90, 20, {0, 0, 20, 4, 8, 18}, 3, $008080)
Circle(116, 20, 3, $C02020)
Circle(128, 22, 1, $C02020)
Plot(140, 24, $000000)
Plot(142, 26, $FF0000)
Ellipse(146, 20, 6, 9, $20A040)
)";

// Each entry pairs a part of the golden's file name with the script line that sets the style.
// Renaming the first string makes the test look for another PNG.
const char* kFills[][2] = {
    {"none", "SetFillStyle(#FILLNONE, 2)"},
    {"color", "SetFillStyle(#FILLCOLOR)"},
    {"gradient", "SetFillStyle(#FILLGRADIENT, #LINEAR, #RED, #BLUE, 45)"},
    {"texture", "SetFillStyle(#FILLTEXTURE, 1, 1, 2)"},
};
const char* kForms[][2] = {
    {"normal", "SetFormStyle(#NORMAL)"},
    {"antialias", "SetFormStyle(#ANTIALIAS)"},
    {"shadow", "SetFormStyle(#SHADOW, $909090, 2, #SHDWSOUTHEAST)"},
    {"edge", "SetFormStyle(#EDGE, $FFC000, 1)"},
};

std::unique_ptr<Bitmap> gTexture;

const Bitmap* checkerTexture(fw::ObjectRef brush) {
    // Brush 1 is the only one there is, matching the number in the texture entry of kFills.
    if (brush.id != 1) return nullptr;
    if (!gTexture) {
        gTexture = AllocBitmap(4, 4, processPixelFormat());
        RECTFILL(gTexture.get(), 0, 0, 4, 4, 0x30A0A0);
        // The two 2 x 2 squares on the diagonal make a checkerboard, so a texture drawn with a
        // wrong offset shows in the frame.
        RECTFILL(gTexture.get(), 0, 0, 2, 2, 0xE06020);
        RECTFILL(gTexture.get(), 2, 2, 2, 2, 0xE06020);
    }
    return gTexture.get();
}

class DrawGoldenTest : public DrawFixture {
protected:
    Image snapshot() const {
        Image image{bitmap->width, bitmap->height, {}};
        // Keeps the low three bytes of each pixel as red, green and blue; the top byte is not part
        // of the comparison.
        for (uint32_t c : pixels()) image.rgb.insert(image.rgb.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return image;
    }

    void compareWithGolden(const std::string& name) {
        // The source tree: LV_SOURCE_DIR, else two levels above this file.
        const char* source = std::getenv("LV_SOURCE_DIR");
        fs::path root = source ? fs::path(source) : fs::path(__FILE__).parent_path().parent_path();
        fs::path golden = root / "tests" / "draw" / (name + ".png");
        Image actual = snapshot();
        // The variable only has to exist, its value isn't looked at. In this mode nothing is
        // compared, so the test passes whenever the file can be written.
        if (std::getenv("LV_UPDATE_GOLDENS")) {
            fs::create_directories(golden.parent_path());
            ASSERT_TRUE(writePng(golden, actual)) << golden;
            return;
        }
        Image expected;
        ASSERT_TRUE(readPng(golden, expected)) << "cannot read " << golden;
        // The sides are compared as well as the bytes, because images of different shape can hold
        // the same number of bytes.
        bool same = expected.width == actual.width && expected.height == actual.height && expected.rgb == actual.rgb;
        if (same) return;
        const char* binary = std::getenv("LV_BINARY_DIR");
        fs::path dir = fs::path(binary ? binary : ".") / "draw-golden-failures";
        fs::create_directories(dir);
        writePng(dir / (name + ".expected.png"), expected);
        writePng(dir / (name + ".actual.png"), actual);
        // The difference image walks both buffers with one index, so it is made only when they are
        // equally long.
        if (expected.rgb.size() == actual.rgb.size()) {
            Image diff = actual;
            for (size_t i = 0; i < diff.rgb.size(); i += 3) {
                bool differs = !std::equal(&actual.rgb[i], &actual.rgb[i] + 3, &expected.rgb[i]);
                // Differing pixels become pure red, and equal ones a dark grey made from a quarter
                // of their red channel: white turns into 63, 63, 63.
                diff.rgb[i] = differs ? 255 : actual.rgb[i] / 4;
                diff.rgb[i + 1] = diff.rgb[i + 2] = differs ? 0 : actual.rgb[i] / 4;
            }
            writePng(dir / (name + ".diff.png"), diff);
        }
        // A non-fatal failure, so a caller that loops over styles still compares the remaining
        // combinations and leaves images for each.
        ADD_FAILURE() << name << " differs from " << golden << "; see " << dir;
    }
};

TEST_F(DrawGoldenTest, ShapesInEveryFillAndFormStyle) {
    DrawHooks hooks;
    // Texture fills reach their brush through this hook, so it has to be installed before the
    // scripts run.
    hooks.texture = checkerTexture;
    for (const auto& fill : kFills)
        for (const auto& form : kForms) {
            SCOPED_TRACE(std::string(fill[0]) + " " + form[0]);
            useOutput(160, 42);
            setDrawHooks(hooks);
            ASSERT_EQ(run(std::string(fill[1]) + "\n" + form[1] + "\n" + kShapes), "");
            // Four fills and four forms give 16 goldens, from none_normal to texture_edge.
            compareWithGolden(std::string(fill[0]) + "_" + form[0]);
        }
}

TEST_F(DrawGoldenTest, GradientStyles) {
    useOutput(200, 48);
    // The six boxes stand side by side with gaps of 2 pixels and end at 162 + 38 = 200, the width
    // of the output. A changed width or position shifts the frame against its golden.
    ASSERT_EQ(run(R"(
SetFillStyle(#FILLGRADIENT, #LINEAR, #BLACK, #WHITE, 0)
Box(0, 0, 20, 48)
SetFillStyle(#FILLGRADIENT, #LINEAR, #YELLOW, #NAVY, 120)
Box(22, 0, 30, 48)
SetFillStyle(#FILLGRADIENT, #LINEAR, 0, 0, 30, {colors = {#RED, 0, #LIME, 0.3, #BLUE, 0.6, #WHITE, 1}})
Box(54, 0, 30, 48)
SetFillStyle(#FILLGRADIENT, #RADIAL, #WHITE, #MAROON)
Box(86, 0, 36, 48)
SetFillStyle(#FILLGRADIENT, #RADIAL, #WHITE, #MAROON, {centerx = 0.2, centery = 0.3, border = 0.4})
Box(124, 0, 36, 48)
SetFillStyle(#FILLGRADIENT, #CONICAL, #AQUA, #PURPLE, 45, {balance = 0.3})
Box(162, 0, 38, 48)
)"),
              "");
    compareWithGolden("gradients");
}

}  // namespace
}  // namespace gfx
