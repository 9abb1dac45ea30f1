// Tests of the compressed-file container: round trips, broken data, wrong magic.
#include "io/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "base/error_codes.h"
#include "io/stream.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The stream closes when f goes out of scope, so the bytes are on file before the caller opens the
// path again. The default open mode truncates, so nothing of an earlier, longer file stays behind.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A missing file and an empty one both give an empty vector. Tests that must tell the two apart
// ask fs::exists as well.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Text-like data that compresses, or noise that does not.
std::vector<uint8_t> sample(size_t n, bool noisy) {
    std::vector<uint8_t> v(n);
    // The fixed seed makes the noise the same on each run, so a failing size can be reproduced.
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        // The noise takes the top 8 bits because the low bits of such a generator repeat after
        // short periods and would compress. The text is ten characters long, so i % 10 stays clear
        // of its terminating zero.
        v[i] = noisy ? static_cast<uint8_t>(x >> 24) : static_cast<uint8_t>("lumivista "[i % 10]);
    }
    return v;
}

class CompressionTest : public ::testing::Test {
protected:
    // dir has to stay the first member: the paths below are initialised from it in declaration
    // order.
    testsupport::TempDir dir;
    std::string src = dir.file("source.bin");
    std::string packed = dir.file("packed.lvpk");
    std::string out = dir.file("out.bin");
};

TEST_F(CompressionTest, RoundTrips) {
    struct Case { size_t size; bool noisy; };
    // Size 0 must still give a complete container, and 16384 and 16385 lie on the two sides of a
    // 16 KiB boundary.
    const Case cases[] = {{0, false}, {1, false}, {16384, true}, {16385, false}, {200000, false}, {100000, true}};
    for (const Case& c : cases) {
        std::vector<uint8_t> original = sample(c.size, c.noisy);
        writeFile(src, original);
        uint64_t packedSize = 0, outSize = 0;
        ASSERT_EQ(io::compressContainer(src, packed, io::kPackMagic, &packedSize), 0) << c.size;
        std::vector<uint8_t> p = readFile(packed);
        EXPECT_EQ(packedSize, p.size());
        // This has to be an ASSERT, since the iterators and the pointer below step 8 bytes into p.
        ASSERT_GE(p.size(), 10u);
        EXPECT_EQ(std::vector<uint8_t>(p.begin(), p.begin() + 8),
                  (std::vector<uint8_t>{'L', 'V', 'P', 'K', 0, 0, 0, 0}));
        // The rest is one ordinary zlib stream.
        std::vector<uint8_t> viaZlib(c.size + 1);
        // len goes in as the capacity and comes out as the size produced. The one spare byte gives
        // size 0 a real buffer, and it lets a stream one byte too long show up as a wrong len.
        uLongf len = static_cast<uLongf>(viaZlib.size());
        ASSERT_EQ(uncompress(viaZlib.data(), &len, p.data() + 8, static_cast<uLong>(p.size() - 8)), Z_OK);
        EXPECT_EQ(len, c.size);

        ASSERT_EQ(io::decompressContainer(packed, 0, io::kPackMagic, out, &outSize), 0) << c.size;
        EXPECT_EQ(outSize, c.size);
        EXPECT_EQ(readFile(out), original) << c.size;
    }
}

// A compressed applet linked behind other data is read from its offset, also
// through a virtual window.
TEST_F(CompressionTest, InflatingStopsAtTheOutputLimit) {
    // 4 MiB that pack into a few KiB: a small input must not fill the disk.
    writeFile(src, std::vector<uint8_t>(4u << 20, 0));
    ASSERT_EQ(io::compressContainer(src, packed, io::kPackMagic), 0);
    // Guards the premise of the test: the input has to be tiny next to the 4194304 bytes it
    // inflates to.
    ASSERT_LT(fs::file_size(packed), 16u << 10);
    // The limit is inclusive: 4194303 is one byte short and fails, 4194304 fits exactly. A limit
    // of 0 means no output at all, not that the limit is off.
    struct Case {
        uint64_t limit;
        int32_t result;
    } cases[] = {{1u << 20, ERR_WRITE}, {(4u << 20) - 1, ERR_WRITE}, {0, ERR_WRITE}, {4u << 20, 0}};
    for (const Case& c : cases) {
        uint64_t written = 0;
        EXPECT_EQ(io::decompressContainer(packed, 0, io::kPackMagic, out, &written, c.limit), c.result) << c.limit;
        EXPECT_EQ(fs::exists(out), c.result == 0) << c.limit;  // a refused output is removed
        if (c.result == 0) {
            EXPECT_EQ(written, 4u << 20);
        }
        fs::remove(out);
    }
}

TEST_F(CompressionTest, InflatesFromAnOffsetAndThroughAWindow) {
    std::vector<uint8_t> original = sample(50000, false);
    writeFile(src, original);
    ASSERT_EQ(io::compressContainer(src, packed, io::kCompressedAppletMagic), 0);
    // The container lands directly behind these 777 bytes, which is why 777 is the offset used
    // below.
    std::vector<uint8_t> host = sample(777, true);
    std::vector<uint8_t> p = readFile(packed);
    host.insert(host.end(), p.begin(), p.end());
    std::string exe = dir.file("player");
    writeFile(exe, host);

    ASSERT_EQ(io::decompressContainer(exe, 777, io::kCompressedAppletMagic, out), 0);
    EXPECT_EQ(readFile(out), original);
    // The earlier output has to go first, or the check that the refused call created nothing would
    // find the old file.
    fs::remove(out);
    EXPECT_EQ(io::decompressContainer(exe, 777, io::kPackMagic, out), ERR_PAKFORMAT);
    EXPECT_FALSE(fs::exists(out));

    // The window begins at the magic, so the offset passed with it is 0: offsets count from the
    // start of the window, not of the file behind it.
    std::string window = io::makeChunkName(777, p.size(), "applet", exe);
    ASSERT_EQ(io::decompressContainer(window, 0, io::kCompressedAppletMagic, out), 0);
    EXPECT_EQ(readFile(out), original);
}

TEST_F(CompressionTest, BrokenStreamsFailAndLeaveNoDestination) {
    // Noise keeps the packed file large, so that a cut after 100 bytes falls well inside the
    // stream.
    std::vector<uint8_t> original = sample(100000, true);
    writeFile(src, original);
    ASSERT_EQ(io::compressContainer(src, packed, io::kPackMagic), 0);
    const std::vector<uint8_t> good = readFile(packed);

    // Failures in the header come before the destination is opened and leave
    // whatever is there; later ones remove the destination.
    struct Case { const char* what; std::vector<uint8_t> bytes; int32_t error; bool opensDestination; };
    // The last three rows start as good copies and are damaged below by index, so a row inserted
    // before them means changing those indexes too.
    std::vector<Case> cases = {
        {"magic only", {good.begin(), good.begin() + 4}, ERR_ZLIBDATA, false},
        {"header only", {good.begin(), good.begin() + 8}, ERR_ZLIBDATA, true},
        {"cut in the first piece", {good.begin(), good.begin() + 100}, ERR_ZLIBDATA, true},
        {"cut late", {good.begin(), good.end() - 1}, ERR_ZLIBDATA, true},
        {"short file", {'L', 'V'}, ERR_PAKFORMAT, false},
        {"empty file", {}, ERR_PAKFORMAT, false},
        {"wrong magic", {good.begin(), good.end()}, ERR_PAKFORMAT, false},
        {"bad zlib header", {good.begin(), good.end()}, ERR_ZLIBDATA, true},
        {"checksum", {good.begin(), good.end()}, ERR_ZLIBDATA, true},
    };
    cases[6].bytes[3] = 'X';
    // Byte 8 is the first of the zlib stream. Flipping its bits turns 0x78 into 0x87, whose low
    // half no longer names the deflate method.
    cases[7].bytes[8] ^= 0xFF;
    // The last four bytes of a zlib stream are its Adler-32 checksum. With one bit changed there,
    // all the data inflates and the failure comes at the very end, after output was produced.
    cases[8].bytes[good.size() - 2] ^= 0x01;
    for (const Case& c : cases) {
        writeFile(packed, c.bytes);
        // Written afresh for each case, because the case before may have removed it.
        writeFile(out, {'o', 'l', 'd'});
        EXPECT_EQ(io::decompressContainer(packed, 0, io::kPackMagic, out), c.error) << c.what;
        if (c.opensDestination) {
            EXPECT_FALSE(fs::exists(out)) << c.what;
        } else {
            EXPECT_EQ(readFile(out), (std::vector<uint8_t>{'o', 'l', 'd'})) << c.what;
        }
    }
}

TEST_F(CompressionTest, OpenFailuresAndSameFile) {
    std::vector<uint8_t> original = sample(3000, false);
    writeFile(src, original);
    EXPECT_EQ(io::compressContainer(dir.file("missing"), packed, io::kPackMagic), ERR_READFILE);
    EXPECT_EQ(io::decompressContainer(dir.file("missing"), 0, io::kPackMagic, out), ERR_READFILE);
    EXPECT_EQ(io::compressContainer(src, dir.file("no/such/dir/x"), io::kPackMagic), ERR_WRITEFILE);

    // Writing onto the source would destroy it; it is refused and the source survives.
    EXPECT_EQ(io::compressContainer(src, src, io::kPackMagic), ERR_WRITEFILE);
    EXPECT_EQ(readFile(src), original);
    ASSERT_EQ(io::compressContainer(src, packed, io::kPackMagic), 0);
    const std::vector<uint8_t> p = readFile(packed);
    EXPECT_EQ(io::decompressContainer(packed, 0, io::kPackMagic, packed), ERR_WRITEFILE);
    EXPECT_EQ(readFile(packed), p);
    // This name leads to the same file but is a different string, so comparing the two names would
    // not notice that source and destination are one.
    std::string window = io::makeChunkName(0, p.size(), "p", packed);
    EXPECT_EQ(io::decompressContainer(window, 0, io::kPackMagic, packed), ERR_WRITEFILE);
    EXPECT_EQ(readFile(packed), p);
}

TEST(ZlibErrors, MapToErrorCodes) {
    // Z_NEED_DICT is a positive value, so a mapping that took just negative results for errors
    // would let it pass as success.
    const std::pair<int, int32_t> cases[] = {
        {Z_OK, 0},
        {Z_STREAM_END, 0},
        {Z_VERSION_ERROR, ERR_ZLIBVERSION},
        {Z_BUF_ERROR, ERR_UNKNOWN},
        {Z_MEM_ERROR, ERR_MEM},
        {Z_DATA_ERROR, ERR_ZLIBDATA},
        {Z_NEED_DICT, ERR_ZLIBDATA},
        {Z_STREAM_ERROR, ERR_ZLIBSTREAM},
        {Z_ERRNO, ERR_ZLIBIO},
    };
    for (const auto& [z, code] : cases) EXPECT_EQ(io::zlibErrorCode(z), code) << z;
}

}  // namespace
