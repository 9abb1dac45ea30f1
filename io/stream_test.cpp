// Tests of the buffered stream, virtual names and the linked-file lookup.
#include "io/stream.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/clipboard.h"
#include "tests/support/temp_dir.h"

namespace {

using io::SeekOrigin;
using io::StreamMode;
using io::StreamPtr;

// i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the sequence as it goes on, so
// bytes one 8192-byte buffer apart differ by 32 or 33 and a read from the wrong buffer is noticed.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
    return v;
}

// The file is closed when f goes out of scope, so a stream opened right after the call sees all
// the bytes.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class StreamTest : public ::testing::Test {
protected:
    // The members are initialised in this order, and container needs dir, so dir must stay in
    // front.
    testsupport::TempDir dir;
    std::string container = dir.file("container.bin");
    std::vector<uint8_t> data = pattern(50000);
    void SetUp() override { writeFile(container, data); }
    // Linked files and the resolver are state of the io module, not of a stream. Without this
    // reset, one test's entries would still be there for the next.
    void TearDown() override {
        io::setLinkedFiles({});
        io::setMemoryStringResolver(nullptr);
    }
};

TEST_F(StreamTest, WindowStartsAtItsOffsetAndEndsAfterItsSize) {
    // The window covers container bytes 1000 to 1499, so window position p corresponds to
    // data[1000 + p].
    StreamPtr s(io::openStream(io::makeChunkName(1000, 500, "pic.png", container), StreamMode::Read));
    ASSERT_TRUE(s);
    EXPECT_TRUE(io::streamIsWindow(s.get()));
    EXPECT_EQ(io::streamLength(s.get()), 500);
    EXPECT_EQ(io::readStreamByte(s.get()), data[1000]);
    EXPECT_EQ(io::streamPosition(s.get()), 1);

    // A block read asking past the window stops at its end.
    ASSERT_TRUE(io::seekStream(s.get(), 400, SeekOrigin::Begin));
    // The 0xAA filling shows whether anything was written behind the bytes reported: 500 - 400
    // leaves 100 to read, and buf[100] must stay as it was.
    std::vector<uint8_t> buf(1000, 0xAA);
    EXPECT_EQ(io::readStream(s.get(), buf.data(), 1000), 100);
    EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 100, data.begin() + 1400));
    EXPECT_EQ(buf[100], 0xAA);
    EXPECT_EQ(io::readStreamByte(s.get()), -1);

    // Even a position set beyond the window yields no container bytes.
    ASSERT_TRUE(io::seekStream(s.get(), 700, SeekOrigin::Begin));
    EXPECT_EQ(io::readStreamByte(s.get()), -1);
    EXPECT_EQ(io::readStream(s.get(), buf.data(), 10), 0);
    uint32_t v = 7;
    EXPECT_FALSE(io::readU32(s.get(), v));
}

// Mixed byte and block reads across buffer boundaries must see the same
// bytes as the file, wherever the window starts.
TEST_F(StreamTest, MixedReadsAcrossBufferBoundariesMatchTheFile) {
    // 40000 bytes need five fillings of the 8192-byte buffer, the last one partial.
    const int64_t base = 1000, size = 40000;
    StreamPtr s(io::openStream(io::makeChunkName(base, size, "x", container), StreamMode::Read));
    ASSERT_TRUE(s);
    // The first two steps use up exactly one buffer, and later ones straddle its edges. The first
    // ten add up to 34502 bytes, so the last asks for 20000 with 5498 left and ends the loop by
    // its short count.
    const int64_t steps[] = {1, 8191, 3, 8192, 1, 9000, 17, 4096, 5000, 1, 20000};
    std::vector<uint8_t> got;
    size_t i = 0;
    for (;;) {
        int64_t want = steps[i++ % std::size(steps)];
        if (want == 1) {
            int b = io::readStreamByte(s.get());
            if (b < 0) break;
            got.push_back(static_cast<uint8_t>(b));
        } else {
            std::vector<uint8_t> buf(static_cast<size_t>(want));
            int64_t n = io::readStream(s.get(), buf.data(), want);
            // Just the n bytes really read are kept, since the rest of buf is zero filling that
            // would spoil the comparison.
            got.insert(got.end(), buf.begin(), buf.begin() + n);
            if (n < want) break;
        }
        // Ends the test if the stream keeps delivering and the end is not reported.
        if (i > 100) break;
    }
    ASSERT_EQ(static_cast<int64_t>(got.size()), size);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin() + base));
}

TEST_F(StreamTest, NameWithZeroByteOpensNothing) {
    // Cut at the zero byte, the name would open the container itself.
    std::string name = container + std::string("\0.other", 7);
    EXPECT_EQ(io::openStream(name, io::StreamMode::Read), nullptr);
    EXPECT_EQ(io::openStream(name, io::StreamMode::Write), nullptr);
}

TEST_F(StreamTest, SeekOrigins) {
    // position is where the stream must stand afterwards. For a refused seek that is the starting
    // point, 100.
    struct Case { SeekOrigin origin; int64_t offset; bool ok; int64_t position; };
    const Case cases[] = {
        {SeekOrigin::Begin, 10, true, 10},     {SeekOrigin::Current, 5, true, 105},
        {SeekOrigin::Current, -100, true, 0},  {SeekOrigin::Current, -101, false, 100},
        {SeekOrigin::End, 0, true, 500},       {SeekOrigin::End, -1, true, 499},
        {SeekOrigin::End, -501, false, 100},   {SeekOrigin::Begin, -1, false, 100},
        {SeekOrigin::Current, INT64_MAX, false, 100},
    };
    StreamPtr s(io::openStream(io::makeChunkName(2000, 500, "x", container), StreamMode::Read));
    ASSERT_TRUE(s);
    for (const Case& c : cases) {
        // Each case starts from 100 in a window of 500. So Current -100 just reaches 0 and -101 is
        // refused, End -501 would give -1, and Current INT64_MAX would overflow.
        ASSERT_TRUE(io::seekStream(s.get(), 100, SeekOrigin::Begin));
        EXPECT_EQ(io::seekStream(s.get(), c.offset, c.origin), c.ok) << c.offset;
        EXPECT_EQ(io::streamPosition(s.get()), c.position) << c.offset;
        // Position 500 is legal but has no byte to compare.
        if (c.ok && c.position < 500) {
            EXPECT_EQ(io::readStreamByte(s.get()), data[2000 + c.position]);
        }
    }
}

TEST_F(StreamTest, BigEndianValuesRoundTrip) {
    std::string path = dir.file("values.bin");
    {
        // The inner scope closes the writer, so the file is complete before it is read back.
        StreamPtr w(io::openStream(path, StreamMode::Write));
        ASSERT_TRUE(w);
        EXPECT_TRUE(io::writeU8(w.get(), 0xFE));
        EXPECT_TRUE(io::writeI16(w.get(), -2));
        EXPECT_TRUE(io::writeU16(w.get(), 0xFEDC));
        EXPECT_TRUE(io::writeI32(w.get(), -123456789));
        EXPECT_TRUE(io::writeU32(w.get(), 0x89ABCDEFu));
        EXPECT_TRUE(io::writeDouble(w.get(), 1.0));
        // A subnormal has an exponent field of 0, so it comes back equal only if the bits travel
        // unchanged.
        EXPECT_TRUE(io::writeDouble(w.get(), -3.25e-310));  // subnormal
        EXPECT_EQ(io::streamLength(w.get()), 1 + 2 + 2 + 4 + 4 + 8 + 8);
        EXPECT_TRUE(io::flushStream(w.get()));
    }
    std::vector<uint8_t> bytes = readFile(path);
    // Covers the first 21 of the 29 bytes, up to the end of 1.0. The subnormal is checked by
    // reading it back. -123456789 appears as F8 A4 32 EB.
    const std::vector<uint8_t> head = {0xFE, 0xFF, 0xFE, 0xFE, 0xDC, 0xF8, 0xA4, 0x32, 0xEB,
                                       0x89, 0xAB, 0xCD, 0xEF, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(bytes.size(), 29u);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    StreamPtr r(io::openStream(path, StreamMode::Read));
    ASSERT_TRUE(r);
    uint8_t u8 = 0; int16_t i16 = 0; uint16_t u16 = 0; int32_t i32 = 0; uint32_t u32 = 0; double d1 = 0, d2 = 0;
    EXPECT_TRUE(io::readU8(r.get(), u8));
    EXPECT_TRUE(io::readI16(r.get(), i16));
    EXPECT_TRUE(io::readU16(r.get(), u16));
    EXPECT_TRUE(io::readI32(r.get(), i32));
    EXPECT_TRUE(io::readU32(r.get(), u32));
    EXPECT_TRUE(io::readDouble(r.get(), d1));
    EXPECT_TRUE(io::readDouble(r.get(), d2));
    EXPECT_EQ(u8, 0xFE); EXPECT_EQ(i16, -2); EXPECT_EQ(u16, 0xFEDC); EXPECT_EQ(i32, -123456789);
    EXPECT_EQ(u32, 0x89ABCDEFu); EXPECT_EQ(d1, 1.0); EXPECT_EQ(d2, -3.25e-310);

    // The same bytes read as u16 are not sign-extended.
    ASSERT_TRUE(io::seekStream(r.get(), 1, SeekOrigin::Begin));
    // Offset 1 holds FF FE, written as the int16_t -2. Read as unsigned it has to give 65534.
    EXPECT_TRUE(io::readU16(r.get(), u16));
    EXPECT_EQ(u16, 0xFFFE);

    // Too few bytes left: false and the value untouched.
    ASSERT_TRUE(io::seekStream(r.get(), -3, SeekOrigin::End));
    u32 = 42;
    EXPECT_FALSE(io::readU32(r.get(), u32));
    EXPECT_EQ(u32, 42u);
    // The failed readU32 has used up those three bytes, so this read starts at the very end and
    // gets nothing.
    double d = 5;
    EXPECT_FALSE(io::readDouble(r.get(), d));
    EXPECT_EQ(d, 5);
}

TEST_F(StreamTest, ReadWriteMixesBufferedWritesAndReads) {
    std::string path = dir.file("rw.bin");
    writeFile(path, pattern(20000));
    // A model of the file: each write to the stream is repeated here, and the two are compared at
    // the end.
    std::vector<uint8_t> expect = pattern(20000);
    StreamPtr s(io::openStream(path, StreamMode::ReadWrite));
    ASSERT_TRUE(s);
    EXPECT_EQ(io::streamLength(s.get()), 20000);

    // Read ahead, overwrite inside the read-ahead, read the new bytes back.
    EXPECT_EQ(io::readStreamByte(s.get()), expect[0]);
    ASSERT_TRUE(io::seekStream(s.get(), 100, SeekOrigin::Begin));
    const uint8_t patch[] = {1, 2, 3};
    EXPECT_EQ(io::writeStream(s.get(), patch, 3), 3);
    std::copy(patch, patch + 3, expect.begin() + 100);
    // Starting at 99 takes in one old byte, the three patched ones and one more old byte. The
    // patch is still buffered at this point, so the read has to flush it first.
    ASSERT_TRUE(io::seekStream(s.get(), 99, SeekOrigin::Begin));
    uint8_t back[5];
    EXPECT_EQ(io::readStream(s.get(), back, 5), 5);
    EXPECT_TRUE(std::equal(back, back + 5, expect.begin() + 99));

    // Writes past the end grow the length; a large write bypasses the buffer.
    std::vector<uint8_t> big = pattern(30000);
    // 10 before the end of 20000 is 19990, so the write replaces 10 bytes and adds 29990, which
    // gives the length 49990.
    ASSERT_TRUE(io::seekStream(s.get(), -10, SeekOrigin::End));
    EXPECT_EQ(io::writeStream(s.get(), big.data(), 30000), 30000);
    expect.resize(19990);
    expect.insert(expect.end(), big.begin(), big.end());
    EXPECT_EQ(io::streamLength(s.get()), 49990);
    // Continues at the new end with a single byte, which waits in the buffer until the next read
    // flushes it.
    EXPECT_TRUE(io::writeU8(s.get(), 9));
    expect.push_back(9);
    // The range holds five old bytes and then 95 of the large write, so it crosses the seam
    // between them.
    ASSERT_TRUE(io::seekStream(s.get(), 19985, SeekOrigin::Begin));
    std::vector<uint8_t> tail(100);
    EXPECT_EQ(io::readStream(s.get(), tail.data(), 100), 100);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), expect.begin() + 19985));
    // Closes the stream before the file is compared through a handle of its own.
    s.reset();
    EXPECT_EQ(readFile(path), expect);
}

TEST_F(StreamTest, OpenModes) {
    // Write truncates and cannot be read from; Read cannot be written to.
    std::string path = dir.file("modes.bin");
    writeFile(path, pattern(100));
    StreamPtr w(io::openStream(path, StreamMode::Write));
    ASSERT_TRUE(w);
    EXPECT_EQ(io::streamLength(w.get()), 0);
    uint8_t b = 0;
    // A write-mode stream gives 0 bytes instead of an error code; the caller sees the same as at
    // an end of file.
    EXPECT_EQ(io::readStream(w.get(), &b, 1), 0);
    // Nothing was written, so the empty file afterwards is the effect of opening it.
    w.reset();
    EXPECT_TRUE(readFile(path).empty());

    StreamPtr r(io::openStream(path, StreamMode::Read));
    ASSERT_TRUE(r);
    EXPECT_EQ(io::writeStream(r.get(), &b, 1), 0);

    EXPECT_FALSE(io::openStream(dir.file("missing"), StreamMode::Read));
    EXPECT_FALSE(io::openStream(dir.path().string(), StreamMode::Read));  // a directory
    EXPECT_FALSE(io::openStream("", StreamMode::Read));
    // ReadWrite creates a missing file, whereas Read above fails on one.
    StreamPtr created(io::openStream(dir.file("new.bin"), StreamMode::ReadWrite));
    EXPECT_TRUE(created);
}

TEST_F(StreamTest, MalformedChunkNamesDoNotOpen) {
    // The added slash is the separator between name and container. Rows that end in c thus lead to
    // a real file and are wrong in their numbers alone.
    const std::string c = "/" + container;
    const std::string names[] = {
        ":::chunk",
        ":::chunk1000",
        ":::chunk1000:10",
        ":::chunk1000:10*name",                       // no "/" before the container
        ":::chunk1000:10*name/",                      // empty container
        ":::chunk:10*name" + c,
        ":::chunk-1:10*name" + c,
        ":::chunk+1:10*name" + c,
        ":::chunk1000:x*name" + c,
        ":::chunk1000 :10*name" + c,
        ":::chunk99999999999999999999:10*name" + c,  // overflows 64 bits
        ":::chunk9223372036854775807:1*name" + c,    // offset + size overflows a position
        ":::chunk0:18446744073709551615*name" + c,
        ":::chunkS1:4*name/",
        ":::chunkS1:4*name/12zz",
        ":::chunkS99999999999:4*name/1234",
        ":::chunkS1:4*name/1234567890abcdef01",       // address wider than a pointer
    };
    for (const std::string& n : names) EXPECT_FALSE(io::openStream(n, StreamMode::Read)) << n;
    // A good name opens only for reading.
    std::string good = io::makeChunkName(0, 10, "name", container);
    // The control case: it shows that the container can be opened, so the failures above come from
    // the names.
    EXPECT_TRUE(StreamPtr(io::openStream(good, StreamMode::Read)));
    EXPECT_FALSE(io::openStream(good, StreamMode::Write));
    EXPECT_FALSE(io::openStream(good, StreamMode::ReadWrite));
}

TEST_F(StreamTest, StringChunkOpensOnlyTheResolversOwnBytes) {
    // Static, so that the lambda can use it without a capture and the bytes outlive each stream.
    static const std::string held = "hello, virtual world";
    // The resolver knows one reference, 7, and reports both the address and the full size, which
    // are the two things the name is checked against.
    io::setMemoryStringResolver([](int ref, const char*& p, size_t& n) {
        if (ref != 7) return false;
        p = held.data();
        n = held.size();
        return true;
    });
    struct Case { int ref; const void* address; uint64_t size; bool opens; };
    // Real, readable memory: if its address were wrongly accepted, the test would fail by its
    // expectation and not by a crash.
    static const char elsewhere[32] = "somewhere else entirely";
    const Case cases[] = {
        {7, held.data(), held.size(), true},
        {7, held.data(), 5, true},                 // a shorter window of the string
        {7, held.data(), held.size() + 1, false},  // larger than the string
        {7, held.data() + 1, 4, false},            // address inside, but not the string's own
        {7, elsewhere, 4, false},                  // any other memory
        {8, held.data(), 4, false},                // unknown reference
    };
    for (const Case& c : cases) {
        std::string name = io::makeStringChunkName(c.ref, c.address, c.size, "text.txt");
        StreamPtr s(io::openStream(name, StreamMode::Read));
        EXPECT_EQ(static_cast<bool>(s), c.opens) << name;
        if (!s) continue;
        std::string got(static_cast<size_t>(c.size), '\0');
        // The request is larger than got, but readStream cuts it to the window length, so exactly
        // c.size bytes are copied.
        EXPECT_EQ(io::readStream(s.get(), got.data(), 1000), static_cast<int64_t>(c.size));
        EXPECT_EQ(got, held.substr(0, static_cast<size_t>(c.size)));
        EXPECT_EQ(io::readStreamByte(s.get()), -1);
        EXPECT_EQ(io::displayNameOf(name), "text.txt");
    }
    // With no resolver installed even the correct address must be refused, since nothing can
    // confirm it.
    io::setMemoryStringResolver(nullptr);
    EXPECT_FALSE(io::openStream(io::makeStringChunkName(7, held.data(), 4, "t"), StreamMode::Read));
}

TEST_F(StreamTest, LinkedNamesMatchWithoutCaseAndWithEitherSlash) {
    // Each entry gives the linked name, its container, the offset and the size.
    io::setLinkedFiles({{"Gfx\\Pics\\Title.PNG", container, 300, 40},
                          {"::font:Sans Bold", container, 5000, 60},
                          {"readme", container, 0, 1}});
    std::string v = io::resolveLinkedName("gfx/pics/title.png");
    // A name that is not linked comes back unchanged, so a different result is the sign of a
    // match.
    ASSERT_NE(v, "gfx/pics/title.png");
    // The case is that of the linked entry, not of the request.
    EXPECT_EQ(io::displayNameOf(v), "Title.PNG");
    StreamPtr s(io::openStream(v, StreamMode::Read));
    ASSERT_TRUE(s);
    EXPECT_EQ(io::streamLength(s.get()), 40);
    EXPECT_EQ(io::readStreamByte(s.get()), data[300]);

    EXPECT_EQ(io::resolveLinkedName("GFX\\PICS\\TITLE.PNG"), v);
    // A near match is not enough: one letter short, a part of the path, or a leading "./" leaves
    // the name as it was.
    for (const char* other : {"gfx/pics/title.pn", "pics/title.png", "./gfx/pics/title.png", ""})
        EXPECT_EQ(io::resolveLinkedName(other), other);

    struct FontCase { const char* request; bool found; };
    // One extension of .ttf, .otf or .font is dropped, in either case. "Sans Bold.ttf.ttf" keeps
    // one and so does not match, and .pfb is not among those dropped.
    const FontCase fonts[] = {{"Sans Bold", true},       {"sans bold.ttf", true}, {"Sans Bold.OTF", true},
                              {"Sans Bold.font", true},  {"Sans Bold.ttf.ttf", false},
                              {"Sans Bold.pfb", false},  {"Sans", false}};
    for (const FontCase& f : fonts) {
        std::string r = io::resolveLinkedFontName(f.request);
        EXPECT_EQ(r != f.request, f.found) << f.request;
        if (f.found) {
            // The window carries the entry's full name with its "::font:" prefix, although the
            // request had none.
            EXPECT_EQ(r, io::makeChunkName(5000, 60, "::font:Sans Bold", container));
        }
    }
    // Font entries are not found as plain files, nor plain files as fonts.
    EXPECT_EQ(io::resolveLinkedFontName("readme"), "readme");
}

TEST(VirtualNames, DisplayNames) {
    // The name mixes both slashes, and the last part has to be found behind either. A plain path,
    // as in the next check, is returned whole.
    EXPECT_EQ(io::displayNameOf(io::makeChunkName(1, 2, "dir\\sub/pic.iff", "/a/b/applet")), "pic.iff");
    EXPECT_EQ(io::displayNameOf("/home/u/pic.iff"), "/home/u/pic.iff");
    io::ChunkName c;
    // The container has a colon and slashes of its own, which must not be taken for the separators
    // of the virtual name.
    ASSERT_TRUE(io::parseChunkName(io::makeChunkName(12, 34, "p", "/x/y:z/app"), c));
    EXPECT_FALSE(c.isString);
    EXPECT_EQ(c.offset, 12u);
    EXPECT_EQ(c.size, 34u);
    EXPECT_EQ(c.container, "/x/y:z/app");
}

TEST(VirtualNames, NormalizePath) {
    // A "." part goes when something follows it, while names such as "x." and ".hidden" stay. ".."
    // is kept: if a is a symbolic link, a/../b need not be b. The empty path stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"a\\b\\c.png", "a/b/c.png"},   {"./a/./b", "a/b"},         {".\\pics\\x", "pics/x"},
        {"../x", "../x"},               {"a/../b", "a/../b"},       {"..\\..\\x", "../../x"},
        {"/abs/./p", "/abs/p"},         {"x./y", "x./y"},           {".hidden/f", ".hidden/f"},
        {"a/.", "a/."},                 {"./", "."},                {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(io::normalizePath(in), out) << in;
}

TEST(MemoryStream, ReadsTheCallersBytesOnly) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56};
    // The stream gets 2 of the 3 bytes, so a read past its end would return 0x56 instead of -1.
    StreamPtr s(io::openMemoryStream(bytes, 2));
    ASSERT_TRUE(s);
    uint16_t v = 0;
    EXPECT_TRUE(io::readU16(s.get(), v));
    EXPECT_EQ(v, 0x1234);
    EXPECT_EQ(io::readStreamByte(s.get()), -1);
    EXPECT_EQ(io::writeStream(s.get(), bytes, 1), 0);
    // A null pointer with a size other than 0 is refused at opening, before any read could use it.
    EXPECT_FALSE(io::openMemoryStream(nullptr, 1));
}

TEST(ClipboardStream, WriteOnlyAndNoSeekFromEnd) {
    // The last argument 0 keeps a driver that is already set; otherwise the dummy one lets this
    // run without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    EXPECT_FALSE(io::openStream(":::clipboard", StreamMode::Read));
    EXPECT_FALSE(io::openStream(":::clipboard", StreamMode::ReadWrite));
    StreamPtr s(io::openStream(":::clipboard", StreamMode::Write));
    ASSERT_TRUE(s);
    EXPECT_TRUE(io::streamIsClipboard(s.get()));
    EXPECT_EQ(io::writeStream(s.get(), "hello world", 11), 11);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(io::seekStream(s.get(), 0, SeekOrigin::End));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: cannot use SEEK_END with clipboard!\n");
    // The refused seek must leave the position behind the 11 bytes written.
    EXPECT_EQ(io::streamPosition(s.get()), 11);
    // Writing 5 bytes at 6 replaces "world" with "there" and keeps the length at 11.
    ASSERT_TRUE(io::seekStream(s.get(), 6, SeekOrigin::Begin));
    EXPECT_EQ(io::writeStream(s.get(), "there", 5), 5);
    // The seek to 20 succeeds, but the text ends at 11, so the write would leave a gap and is
    // refused.
    ASSERT_TRUE(io::seekStream(s.get(), 20, SeekOrigin::Begin));
    EXPECT_EQ(io::writeStream(s.get(), "gap", 3), 0);
    // The text reaches the clipboard at the close, so it cannot be checked before this.
    s.reset();
    if (platform::clipboardText().empty()) GTEST_SKIP() << "no clipboard in this environment";
    EXPECT_EQ(platform::clipboardText(), "hello there");
}

}  // namespace
