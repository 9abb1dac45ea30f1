// Picture readers and writers against independent decoders (ImageMagick,
// netpbm, libjpeg-turbo's djpeg): fixtures are made from one generated
// picture at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "graphics/picture.h"
#include "graphics/picture_save.h"
#include "graphics/pixel_alloc.h"

namespace gfx {
namespace {

namespace fs = std::filesystem;

// Checks the picture readers and writers against command-line tools. The fixture generates one PPM
// in a temporary directory; read tests convert it with a tool and compare our decoding with the
// tool's, while write tests save with our encoder and let a tool decode the result. run captures a
// command's output and parsePpm turns it into 0xRRGGBB pixels, the common form for comparisons.
// The header tests need no tools and work on byte arrays in memory.
bool haveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The standard output of a shell command.
bool run(const std::string& command, std::vector<uint8_t>& out) {
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    // The shell's exit status decides. In a pipeline that is the status of the last command, so an
    // earlier failure shows only through bad or missing output.
    return pclose(pipe) == 0;
}

// A binary PPM's pixels as 0xRRGGBB.
bool parsePpm(const std::vector<uint8_t>& data, int& width, int& height, std::vector<uint32_t>& pixels) {
    // sscanf needs a terminated string, and 64 bytes are enough for the header without copying the
    // pixels.
    std::string header(data.begin(), data.begin() + std::min<size_t>(data.size(), 64));
    int maxval = 0, consumed = 0;
    // %n is not counted in the result, hence 3. A maxval of 255 means one byte per sample, which
    // the loop below relies on.
    if (std::sscanf(header.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &consumed) != 3 || maxval != 255) return false;
    // One whitespace byte separates maxval from the pixels. For "P6\n37 23\n255\n" consumed is 12,
    // so the pixels start at 13.
    size_t offset = static_cast<size_t>(consumed) + 1;
    if (data.size() < offset + size_t(width) * height * 3) return false;
    pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint8_t* p = &data[offset + i * 3];
        pixels[i] = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    }
    return true;
}

// Gives each test a fresh directory holding in.ppm and removes it afterwards. The whole test is
// skipped when a tool is missing.
class PictureFiles : public ::testing::Test {
protected:
    static constexpr int kWidth = 37, kHeight = 23;  // odd sizes catch row padding faults

    void SetUp() override {
        // A command or two from each package stands for the others used below, such as identify
        // and ilbmtoppm.
        if (!haveTool("convert") || !haveTool("cjpeg") || !haveTool("djpeg") || !haveTool("ppmtoilbm"))
            GTEST_SKIP() << "needs imagemagick, libjpeg-turbo-progs and netpbm";
        // The process id keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("lv_picture_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Smooth areas, hard edges and a few dozen distinct colours.
        std::ofstream ppm(path("in.ppm"), std::ios::binary);
        ppm << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Red and green rise evenly, to 36 * 7 = 252 and 22 * 11 = 242. Blue jumps and
                // wraps: x ^ y = 29 gives 261, stored as 5.
                uint8_t r = static_cast<uint8_t>(x * 7), g = static_cast<uint8_t>(y * 11), b = static_cast<uint8_t>((x ^ y) * 9);
                // Every third 8 x 6 block along a diagonal is flat grey. The switch at column 18
                // falls inside the block of columns 16 to 23, so a hard edge also occurs off the
                // block grid.
                if ((x / 8 + y / 6) % 3 == 0) r = g = b = static_cast<uint8_t>(x < 18 ? 250 : 10);
                ppm.put(static_cast<char>(r)).put(static_cast<char>(g)).put(static_cast<char>(b));
            }
    }
    void TearDown() override {
        // The path is still empty when SetUp skipped the test, and TearDown runs even then.
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    // The pixels an independent tool decodes from the file.
    bool oracle(const std::string& command, std::vector<uint32_t>& pixels) {
        std::vector<uint8_t> ppm;
        int w = 0, h = 0;
        // The size check also guarantees kWidth * kHeight pixels, so callers can index the result
        // next to a picture of that size.
        return run(command, ppm) && parsePpm(ppm, w, h, pixels) && w == kWidth && h == kHeight;
    }

    static std::vector<uint32_t> colorsOf(const Picture& picture) { return bitmapColors(*picture.bitmap); }

    fs::path dir_;
};

struct ReadCase {
    const char* name;
    const char* file;
    const char* make;    // shell command: {in} the PPM, {out} the file
    const char* oracle;  // shell command printing a PPM of {out}
    // Largest difference allowed in a single colour channel of any pixel; 0 asks for an exact
    // match.
    int tolerance;
};

// Each search starts again from the beginning, so a path must not contain its own placeholder, or
// the loop would not end.
std::string expand(std::string text, const std::string& in, const std::string& out) {
    for (size_t p; (p = text.find("{in}")) != std::string::npos;) text.replace(p, 4, in);
    for (size_t p; (p = text.find("{out}")) != std::string::npos;) text.replace(p, 5, out);
    return text;
}

// Losses from colour reduction or JPEG happen while the file is made. Both decoders then read that
// same file, so most cases can demand equality even though the file differs from in.ppm.
const ReadCase kReadCases[] = {
    {"png rgb", "case.png", "convert {in} {out}", "convert {out} -depth 8 ppm:-", 0},
    {"png palette", "case.png", "convert {in} -colors 16 PNG8:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"png interlaced", "case.png", "convert {in} -interlace PNG {out}", "convert {out} -depth 8 ppm:-", 0},
    // libpng scales 16-bit samples exactly; ImageMagick sometimes rounds down.
    {"png 16-bit grey", "case.png", "convert {in} -colorspace gray -depth 16 {out}", "convert {out} -depth 8 ppm:-", 1},
    {"png 2-bit grey", "case.png", "convert {in} -colorspace gray -depth 2 {out}", "convert {out} -depth 8 ppm:-", 0},
    {"jpeg baseline", "case.jpg", "cjpeg -quality 85 {in} > {out}", "djpeg -ppm {out}", 0},
    {"jpeg progressive", "case.jpg", "cjpeg -progressive {in} > {out}", "djpeg -ppm {out}", 0},
    {"jpeg grey", "case.jpg", "cjpeg -grayscale {in} > {out}", "djpeg -ppm {out} | convert - -depth 8 ppm:-", 0},
    {"bmp 24-bit", "case.bmp", "ppmtobmp {in} > {out} 2>/dev/null", "convert {out} -depth 8 ppm:-", 0},
    {"bmp 8-bit", "case.bmp", "convert {in} -colors 200 -type palette BMP3:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"bmp 4-bit", "case.bmp", "convert {in} -colors 16 -type palette BMP3:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"bmp 1-bit", "case.bmp", "convert {in} -monochrome BMP3:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"bmp rle8", "case.bmp", "convert {in} -colors 200 -type palette -compress RLE BMP3:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"bmp os/2", "case.bmp", "convert {in} BMP2:{out}", "convert {out} -depth 8 ppm:-", 0},
    {"bmp 565", "case.bmp", "convert {in} -define bmp:subtype=RGB565 {out}", "convert {out} -depth 8 ppm:-", 4},
    {"bmp 32-bit", "case.bmp", "convert {in} -alpha on BMP:{out}", "convert {out} -alpha off -depth 8 ppm:-", 0},
    {"gif", "case.gif", "convert {in} -colors 64 {out}", "convert {out} -depth 8 ppm:-", 0},
    {"gif interlaced", "case.gif", "convert {in} -colors 200 -interlace GIF {out}", "convert {out} -depth 8 ppm:-", 0},
    {"gif two colours", "case.gif", "convert {in} -monochrome {out}", "convert {out} -depth 8 ppm:-", 0},
    {"ilbm colour map", "case.iff", "ppmquant 32 {in} 2>/dev/null | ppmtoilbm > {out} 2>/dev/null", "ilbmtoppm {out} 2>/dev/null", 0},
    {"ilbm uncompressed", "case.iff", "ppmquant 8 {in} 2>/dev/null | ppmtoilbm -cmethod none > {out} 2>/dev/null", "ilbmtoppm {out} 2>/dev/null", 0},
    {"ilbm 24-bit", "case.iff", "ppmtoilbm -24force {in} > {out} 2>/dev/null", "ilbmtoppm {out} 2>/dev/null", 0},
    {"ilbm ham6", "case.iff", "ppmtoilbm -ham6 {in} > {out} 2>/dev/null", "ilbmtoppm {out} 2>/dev/null", 0},
    {"ilbm ham8", "case.iff", "ppmtoilbm -ham8 {in} > {out} 2>/dev/null", "ilbmtoppm {out} 2>/dev/null", 0},
};

TEST_F(PictureFiles, ReadersMatchIndependentDecoders) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.name);
        std::string file = path(c.file);
        std::vector<uint8_t> ignored;
        // A failed ASSERT ends the whole test, leaving the later cases unrun, whereas the EXPECT
        // on the tolerance lets the loop go on.
        ASSERT_TRUE(run(expand(c.make, path("in.ppm"), file), ignored));
        std::vector<uint32_t> expected;
        ASSERT_TRUE(oracle(expand(c.oracle, path("in.ppm"), file), expected));
        Picture picture;
        ASSERT_EQ(loadPictureFile(file, false, picture), 0) << file;
        // With both dimensions confirmed, actual and expected have the same length and can be
        // walked with one index.
        ASSERT_EQ(picture.bitmap->width, kWidth);
        ASSERT_EQ(picture.bitmap->height, kHeight);
        std::vector<uint32_t> actual = colorsOf(picture);
        // Holds the largest channel difference in the picture: 0x102030 against 0x102230 differs
        // by 2 in green, so worst becomes at least 2.
        int worst = 0;
        for (size_t i = 0; i < actual.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(actual[i] >> shift & 0xFF) - int(expected[i] >> shift & 0xFF)));
        EXPECT_LE(worst, c.tolerance);
        // Cases share file names such as case.png; removing the file keeps a later case from
        // reading a stale one.
        fs::remove(file);
    }
}

// An extra-half-brite picture made by hand: indices 32..63 are the first 32
// colours at half brightness.
TEST_F(PictureFiles, ExtraHalfBriteMatchesNetpbm) {
    // 64 pixels fill 8 bytes per plane row, already the even length ILBM rows need, so no padding
    // is written. The body is 2 rows * 6 planes * 8 bytes = 96 bytes.
    const int w = 64, h = 2, rowBytes = 8;
    std::vector<uint8_t> body;
    for (int y = 0; y < h; ++y)
        for (int p = 0; p < 6; ++p)
            for (int byte = 0; byte < rowBytes; ++byte) {
                uint8_t v = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    // Row 0 runs through indices 0 to 63 and row 1 starts at 5 and wraps, so each
                    // row uses all 64 indices.
                    int index = (byte * 8 + bit + y * 5) % 64;
                    // Plane p carries bit p of the index, leftmost pixel in the high bit. Index 37
                    // (binary 100101) at x = 37 sets 0x04 in byte 4 of planes 0, 2 and 5.
                    if (index >> p & 1) v |= static_cast<uint8_t>(0x80 >> bit);
                }
                body.push_back(v);
            }
    std::vector<uint8_t> file;
    auto id = [&](const char* s) { file.insert(file.end(), s, s + 4); };
    auto be32 = [&](uint32_t v) { for (int i = 3; i >= 0; --i) file.push_back(uint8_t(v >> (8 * i))); };
    auto be16 = [&](uint32_t v) { file.push_back(uint8_t(v >> 8)); file.push_back(uint8_t(v)); };
    // The FORM length is not known yet; the zero is overwritten once the file is complete.
    id("FORM"); be32(0); id("ILBM");
    id("BMHD"); be32(20); be16(w); be16(h); be32(0);
    // Six planes, no mask and no compression, so the BODY chunk can take the plane bytes as they
    // are.
    file.insert(file.end(), {6, 0, 0, 0}); be16(0); file.insert(file.end(), {10, 11}); be16(w); be16(h);
    // The mode word marks the picture as extra-half-brite, which tells a reader how to colour
    // indices beyond the 32 stored entries.
    id("CAMG"); be32(4); be32(0x80);
    id("CMAP"); be32(96);
    // No component wraps: the ranges are 0 to 248, 7 to 255 and 40 to 195. Index 34 should
    // therefore show colour 2, (16, 239, 50), at about half brightness.
    for (int i = 0; i < 32; ++i) file.insert(file.end(), {uint8_t(i * 8), uint8_t(255 - i * 8), uint8_t(i * 5 + 40)});
    id("BODY"); be32(static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    // The length leaves out the FORM id and the length field itself: 260 bytes in all give 252.
    uint32_t size = static_cast<uint32_t>(file.size() - 8);
    for (int i = 0; i < 4; ++i) file[4 + i] = uint8_t(size >> (24 - 8 * i));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before ilbmtoppm opens it.
    std::ofstream(path("ehb.iff"), std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    std::vector<uint8_t> ppm;
    std::vector<uint32_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(run("ilbmtoppm " + path("ehb.iff") + " 2>/dev/null", ppm));
    ASSERT_TRUE(parsePpm(ppm, ew, eh, expected));
    Picture picture;
    ASSERT_EQ(decodeIlbm(file.data(), file.size(), false, picture), 0);
    EXPECT_EQ(colorsOf(picture), expected);
}

// Peak signal-to-noise ratio in decibels over all three channels; higher is closer. Both vectors
// must be non-empty and equally long. A difference of 1 in every channel gives a mean square of 1
// and about 48.1.
double psnr(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
            double d = double(a[i] >> shift & 0xFF) - double(b[i] >> shift & 0xFF);
            sum += d * d;
        }
    double mse = sum / (a.size() * 3.0);
    // Identical pictures would divide by zero, so they get 99.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct WriteCase {
    const char* name;
    int32_t format;
    const char* file;
    const char* oracle;
    double minPsnr;  // 99 = exact; 0 = as close as cjpeg at the same quality
    int32_t colors;
    bool dither;
};

// The lossless formats must come back exactly. JPEG is measured against cjpeg, and the GIF cases
// only need a minimum ratio, lower for 16 colours than for 256.
const WriteCase kWriteCases[] = {
    {"bmp", IMGFMT_BMP, "out.bmp", "convert {out} -depth 8 ppm:-", 99, 256, false},
    {"png", IMGFMT_PNG, "out.png", "convert {out} -depth 8 ppm:-", 99, 256, false},
    {"ilbm", IMGFMT_ILBM, "out.iff", "ilbmtoppm {out} 2>/dev/null", 99, 256, false},
    {"jpeg", IMGFMT_JPEG, "out.jpg", "djpeg -ppm {out}", 0, 256, false},
    {"gif 256", IMGFMT_GIF, "out.gif", "convert {out} -depth 8 ppm:-", 30, 256, false},
    {"gif 16 dithered", IMGFMT_GIF, "out.gif", "convert {out} -depth 8 ppm:-", 18, 16, true},
    {"gif 16", IMGFMT_GIF, "out.gif", "convert {out} -depth 8 ppm:-", 18, 16, false},
};

TEST_F(PictureFiles, SavedFilesOpenInOtherTools) {
    Picture source;
    ASSERT_EQ(loadPictureFile(path("in.ppm"), false, source), ERR_LOADPICTURE2);  // PPM is no format of ours
    std::vector<uint8_t> ignored;
    // The picture reaches our reader as PNG, which is lossless, so original holds the generated
    // colours unchanged.
    ASSERT_TRUE(run("convert " + path("in.ppm") + " " + path("in.png"), ignored));
    ASSERT_EQ(loadPictureFile(path("in.png"), false, source), 0);
    std::vector<uint32_t> original = colorsOf(source);
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        SaveImage image;
        // SaveImage only borrows the bitmap, so source has to outlive every save in the loop.
        image.bitmap = source.bitmap.get();
        image.colors = c.colors;
        image.dither = c.dither;
        ASSERT_EQ(savePictureFile(path(c.file), c.format, image), 0);
        std::vector<uint32_t> decoded;
        // The commands in this table have no {in}, so the input path can be empty.
        ASSERT_TRUE(oracle(expand(c.oracle, "", path(c.file)), decoded));
        if (c.minPsnr >= 99) {
            EXPECT_EQ(decoded, original);
        } else if (c.minPsnr == 0) {
            std::vector<uint32_t> reference;
            // Quality 90 matches the SaveImage default, which this test leaves alone. Our file may
            // score at most 0.5 dB below the reference.
            ASSERT_TRUE(oracle("cjpeg -quality 90 " + path("in.ppm") + " | djpeg -ppm", reference));
            EXPECT_GE(psnr(decoded, original), psnr(reference, original) - 0.5);
        } else {
            EXPECT_GE(psnr(decoded, original), c.minPsnr);
        }
        if (c.format == IMGFMT_GIF) {
            std::vector<uint8_t> count;
            // %k prints the number of distinct colours, which must not exceed the limit handed to
            // the quantiser.
            ASSERT_TRUE(run("identify -format %k " + path(c.file), count));
            EXPECT_LE(std::stoi(std::string(count.begin(), count.end())), c.colors);
            // And our own reader gives the same pixels as ImageMagick's.
            Picture back;
            ASSERT_EQ(loadPictureFile(path(c.file), false, back), 0);
            EXPECT_EQ(colorsOf(back), decoded);
        }
    }
}

// A GIF with a transparent colour keeps it in its own palette entry: the
// pixels come back transparent and no other pixel does.
TEST_F(PictureFiles, GifTransparencyTakesTheReservedEntry) {
    std::vector<uint8_t> ignored;
    ASSERT_TRUE(run("convert " + path("in.ppm") + " " + path("in.png"), ignored));
    Picture source;
    ASSERT_EQ(loadPictureFile(path("in.png"), false, source), 0);
    auto mask = AllocMask(kWidth, kHeight, false);
    // Only five pixels in row 3 are cleared; the check below counts on all other mask bits being
    // set.
    for (int x = 0; x < 5; ++x) mask->setBit(x, 3, false);
    SaveImage image;
    image.bitmap = source.bitmap.get();
    image.mask = mask.get();
    // The limit includes the reserved transparent entry, which leaves 7 colours for the visible
    // pixels.
    image.colors = 8;
    image.dither = true;
    ASSERT_EQ(savePictureFile(path("t.gif"), IMGFMT_GIF, image), 0);
    std::vector<uint8_t> alpha;
    ASSERT_TRUE(run("convert " + path("t.gif") + " -alpha extract gray:-", alpha));
    // One byte per pixel is expected, 37 * 23 = 851; the loop's indexing depends on it.
    ASSERT_EQ(alpha.size(), size_t(kWidth) * kHeight);
    // Two conditions are compared for equality, so a visible pixel that turns transparent fails
    // just like a masked one that stays opaque.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) EXPECT_EQ(alpha[size_t(y) * kWidth + x] == 0, y == 3 && x < 5) << x << "," << y;
    std::vector<uint8_t> count;
    ASSERT_TRUE(run("identify -format %k " + path("t.gif"), count));
    EXPECT_LE(std::stoi(std::string(count.begin(), count.end())), 8);
}

// Headers that lie about their size are refused before anything is allocated.
TEST(PictureHeaders, LyingSizesAreErrors) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        int32_t expected;
    };
    auto bmp = [](int32_t w, int32_t h, uint16_t bits) {
        // The pixel offset 54 is the 14-byte file header plus the 40-byte info header.
        std::vector<uint8_t> d = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0};
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(uint32_t(w) >> (8 * i)));
        for (int i = 0; i < 4; ++i) d.push_back(uint8_t(uint32_t(h) >> (8 * i)));
        d.insert(d.end(), {1, 0, uint8_t(bits), 0});
        // Zeroes the remaining header fields and leaves 16 bytes of pixel data, whatever size the
        // header claims.
        d.resize(54 + 16, 0);
        return d;
    };
    auto gif = [](uint16_t w, uint16_t h) {
        // The logical screen is 1 x 1; the claimed size goes only into the image descriptor, which
        // is followed by two bytes of code data.
        std::vector<uint8_t> d = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
        d.insert(d.end(), {0x2C, 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0, 2, 2, 0x44, 0x01, 0, 0x3B});
        return d;
    };
    auto ilbm = [](uint16_t w, uint16_t h, uint8_t planes, uint8_t compression) {
        std::vector<uint8_t> d = {'F', 'O', 'R', 'M', 0, 0, 0, 60, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 20};
        d.insert(d.end(), {uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 8), uint8_t(h), 0, 0, 0, 0, planes, 0, compression, 0, 0, 0, 1, 1, 0, 0, 0, 0});
        // Under byterun1 each 0x81, 0 pair expands to 128 zero bytes, so the body yields 512. A
        // single plane row of a 65535-pixel picture already needs 8192.
        d.insert(d.end(), {'B', 'O', 'D', 'Y', 0, 0, 0, 8, 0x81, 0, 0x81, 0, 0x81, 0, 0x81, 0});
        return d;
    };
    // INT32_MIN is a special height because its negation does not fit in 32 bits. In the palette
    // case d[46] to d[49] hold the colour count, low byte first, so 0x80 in d[49] makes it 2^31.
    const Case cases[] = {
        {"bmp 65536 x 65536, 16 data bytes", bmp(65536, 65536, 24), ERR_LOADPICTURE},
        {"bmp wider than the plane limit", bmp(70000, 1, 24), ERR_LOADPICTURE},
        {"bmp height of INT32_MIN", bmp(1, INT32_MIN, 24), ERR_LOADPICTURE},
        {"bmp 7 bits per pixel", bmp(1, 1, 7), ERR_LOADPICTURE},
        {"bmp palette of 2^31 colours", [&] { auto d = bmp(1, 1, 8); d[46] = 0; d[49] = 0x80; return d; }(), ERR_LOADPICTURE},
        {"gif 65535 x 65535 from one code", gif(65535, 65535), ERR_LOADPICTURE},
        {"ilbm 65535 x 65535 uncompressed", ilbm(65535, 65535, 8, 0), ERR_LOADPICTURE},
        {"ilbm 65535 x 65535 byterun1", ilbm(65535, 65535, 8, 1), ERR_LOADPICTURE},
        {"ilbm 9 planes", ilbm(16, 1, 9, 0), ERR_LOADPICTURE},
        {"ilbm unknown compression", ilbm(16, 1, 1, 7), ERR_LOADPICTURE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t before = pixelBytesInUse();
        Picture picture;
        EXPECT_EQ(decodePicture(c.data.data(), c.data.size(), true, picture), c.expected);
        EXPECT_FALSE(picture.bitmap);
        // picture is still alive here, so any plane it kept, or one that leaked, would show in the
        // count.
        EXPECT_EQ(pixelBytesInUse(), before);
    }
}

// A truthful header whose planes pass the cap is ERR_MEM, not a crash.
TEST(PictureHeaders, PlanesOverTheCapAreOutOfMemory) {
    // The cap outlives this test, so the old value is kept and put back for the tests that follow.
    uint64_t cap = pixelByteCap();
    SaveImage image;
    auto big = AllocBitmap(64, 64);
    image.bitmap = big.get();
    std::vector<uint8_t> bmp;
    ASSERT_EQ(encodeBmp(image, bmp), 0);
    // The bitmap has 64 * 64 = 4096 pixels, so 4096 spare bytes are too few once a pixel takes
    // more than one byte.
    setPixelByteCap(pixelBytesInUse() + 4096);
    Picture picture;
    // EXPECT rather than ASSERT, so that the cap is restored even when this check fails.
    EXPECT_EQ(decodePicture(bmp.data(), bmp.size(), false, picture), ERR_MEM);
    setPixelByteCap(cap);
    // The same bytes decode once the cap is back, which shows that the limit and not the data
    // caused the error.
    EXPECT_EQ(decodePicture(bmp.data(), bmp.size(), false, picture), 0);
}

TEST(PictureHeaders, IdentifiesFormatsAndSizes) {
    SaveImage image;
    // A width of 300 needs two bytes, so a swapped byte order would be noticed: 0x012C would read
    // as 0x2C01, or 11265.
    auto bitmap = AllocBitmap(300, 200);
    image.bitmap = bitmap.get();
    struct Case {
        int32_t format;
        PictureFormat expected;
    };
    for (Case c : {Case{IMGFMT_BMP, PICFMT_BMP}, Case{IMGFMT_PNG, PICFMT_PNG}, Case{IMGFMT_JPEG, PICFMT_JPEG},
                   Case{IMGFMT_GIF, PICFMT_GIF}, Case{IMGFMT_ILBM, PICFMT_ILBM}}) {
        std::vector<uint8_t> data;
        ASSERT_EQ(encodePicture(c.format, image, data), 0);
        PictureInfo info;
        // Only the first 1024 bytes are passed, so format and size must be found without the whole
        // file.
        ASSERT_TRUE(identifyPicture(data.data(), std::min<size_t>(data.size(), 1024), info));
        EXPECT_EQ(info.format, c.expected);
        EXPECT_EQ(info.width, 300);
        EXPECT_EQ(info.height, 200);
    }
    // Just the signature, with no size to read, so only the format is checked.
    const uint8_t tiff[] = {'I', 'I', 42, 0};
    PictureInfo info;
    EXPECT_TRUE(identifyPicture(tiff, sizeof tiff, info));
    EXPECT_EQ(info.format, PICFMT_TIFF);
    const uint8_t text[] = "hello";
    EXPECT_FALSE(identifyPicture(text, sizeof text, info));
}

}  // namespace
}  // namespace gfx

namespace gfx {
namespace {

// The mask plane of an ILBM we write is the one netpbm reads, and comes
// back as the picture's mask.
TEST_F(PictureFiles, IlbmMaskPlaneRoundTrips) {
    auto bitmap = AllocBitmap(kWidth, kHeight);
    auto mask = AllocMask(kWidth, kHeight, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) mask->setBit(x, y, (x * 3 + y) % 5 != 0);
    SaveImage image;
    image.bitmap = bitmap.get();
    image.mask = mask.get();
    ASSERT_EQ(savePictureFile(path("m.iff"), IMGFMT_ILBM, image), 0);
    std::vector<uint8_t> pbm;
    // The mask is turned into plain text; tail drops the two header lines and tr the white space,
    // leaving one digit per pixel.
    ASSERT_TRUE(run("ilbmtoppm -maskfile " + path("m.pbm") + " " + path("m.iff") + " >/dev/null 2>&1 && pnmtoplainpnm " +
                        path("m.pbm") + " | tail -n +3 | tr -d ' \\n'",
                    pbm));
    // The exit status does not cover pnmtoplainpnm, so its failure would appear here as a wrong
    // length.
    ASSERT_EQ(pbm.size(), size_t(kWidth) * kHeight);
    Picture picture;
    ASSERT_EQ(loadPictureFile(path("m.iff"), false, picture), 0);
    // The loop dereferences the mask, so a missing one has to end the test here.
    ASSERT_TRUE(picture.mask);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool visible = mask->bit(x, y);
            EXPECT_EQ(pbm[size_t(y) * kWidth + x] == '1', visible) << x << "," << y;  // netpbm: black = opaque
            EXPECT_EQ(picture.mask->bit(x, y), visible);
        }
}

}  // namespace
}  // namespace gfx
