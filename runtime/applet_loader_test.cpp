// The applet container reader: records, version rules, failures, compressed applets.
#include "runtime/applet_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "io/compression.h"
#include "io/stream.h"
#include "runtime/status.h"
#include "runtime/temp_files.h"
#include "tests/support/applet_builder.h"
#include "tests/support/temp_dir.h"

namespace rt {
namespace {

using testsupport::AppletBuilder;
using testsupport::dummyChunk;

// Checks loadApplet by building applets byte by byte, writing them to disk and comparing the
// records read back. Tests that need an ordinary file go through load(), which starts each call
// with a new file, options and applet, so one test can load several applets in turn. The
// compressed and missing-file tests call loadApplet themselves because they need their own paths.
// Status output is silenced before each fixture test, and the run's temporary files are deleted
// after it.
class AppletLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { setStatusQuiet(true); }
    void TearDown() override { deleteRunTempFiles(); }

    // `base` has to equal the length of `prefix` for a successful load, because it names the byte
    // where the builder's applet starts.
    int32_t load(const AppletBuilder& builder, uint64_t base = 0, const std::string& prefix = "") {
        std::string path = dir.file("applet.lva");
        std::ofstream out(path, std::ios::binary);
        out << prefix;
        out.write(reinterpret_cast<const char*>(builder.bytes().data()),
                  static_cast<std::streamsize>(builder.bytes().size()));
        // Closed before loading, because loadApplet opens the file by name and buffered bytes
        // might not have reached it yet.
        out.close();
        // loadApplet keeps what it read before an error, so reused records would carry data from
        // one table case into the next.
        options = LaunchOptions{};
        applet = AppletRecord{};
        options.appletPath = path;
        return loadApplet(options, applet, base);
    }

    testsupport::TempDir dir;
    LaunchOptions options;
    AppletRecord applet;
};

TEST_F(AppletLoaderTest, MinimalAppletLoads) {
    ASSERT_EQ(load(AppletBuilder().version(5, 3).bytecode(dummyChunk())), 0);
    EXPECT_EQ(applet.bytecode, dummyChunk());
    EXPECT_TRUE(options.isApplet);
    EXPECT_EQ(applet.versionMajor, 5);
    EXPECT_EQ(applet.versionMinor, 3);
}

// Cases whose length or count goes beyond the data, such as 100 bytes of bytecode with only 3
// present, must end in ERR_UNEXPECTEDEOF. Sizes near 0xFFFFFFFF would also wrap a 32-bit sum of
// offset and size, so they exercise the bounds check at its edge.
TEST_F(AppletLoaderTest, FailureTable) {
    struct Case {
        const char* what;
        AppletBuilder applet;
        int32_t error;
    } cases[] = {
        {"wrong magic", AppletBuilder(false).raw("LVB").u8(0).version(5, 3).bytecode(dummyChunk()), ERR_NOAPPLET},
        {"too short", AppletBuilder(false).raw("LVA"), ERR_NOAPPLET},
        {"unknown record", AppletBuilder().version(5, 3).u8(33), ERR_UNKNOWNSEC},
        {"ends after version", AppletBuilder().version(5, 3), ERR_UNEXPECTEDEOF},
        {"version 5.4", AppletBuilder().version(5, 4).bytecode(dummyChunk()), ERR_APPLETVERSION},
        {"version 6.0", AppletBuilder().version(6, 0).bytecode(dummyChunk()), ERR_APPLETVERSION},
        {"bytecode cut short", AppletBuilder().version(5, 3).u8(1).u32(100).raw("abc"), ERR_UNEXPECTEDEOF},
        {"huge bytecode size", AppletBuilder().version(5, 3).u8(1).u32(0xFFFFFFF0), ERR_UNEXPECTEDEOF},
        {"huge declaration name", AppletBuilder().version(5, 3).u8(2).u32(1).u8(8).u32(1).u32(0).u32(0xFFFFFF00)
                                      .u32(0).u32(0).u32(0).u32(0).u32(0).bytecode(dummyChunk()),
         ERR_UNEXPECTEDEOF},
        {"declarations cut", AppletBuilder().version(5, 3).u8(2).u32(1000000).u8(1), ERR_UNEXPECTEDEOF},
        {"unterminated text", AppletBuilder().version(5, 3).u8(11).raw("no end"), ERR_UNEXPECTEDEOF},
        {"skip past end", AppletBuilder().version(5, 3).u8(0).u32(1000), ERR_UNEXPECTEDEOF},
    };
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and `what` names
    // the case that failed.
    for (Case& c : cases) EXPECT_EQ(load(c.applet), c.error) << c.what;
}

TEST_F(AppletLoaderTest, VersionRule) {
    // The first element fixes the type of the list, so the bare braces after it also become
    // tuples.
    for (auto [major, minor, ok] : {std::tuple{5, 3, true}, {5, 0, true}, {4, 7, true}, {0, 0, true},
                                    {5, 4, false}, {6, 0, false}}) {
        EXPECT_EQ(checkAppletVersion(major, minor) == 0, ok) << major << "." << minor;
    }
    // The loop ended with 6.0, so 5.4 is checked again to make it the number that formatError puts
    // in the message.
    checkAppletVersion(5, 4);
    EXPECT_EQ(fw::formatError(ERR_APPLETVERSION), "This applet requires at least Lumivista 5.4!");
}

TEST_F(AppletLoaderTest, MissingFileNamesThePath) {
    options.appletPath = dir.file("none.lva");
    EXPECT_EQ(loadApplet(options, applet, 0), ERR_FILEEXIST);
    EXPECT_EQ(fw::errorText(), dir.file("none.lva"));
}

// A BGPic and a display declaration of one version, with the fields that
// depend on it.
AppletBuilder declarationsApplet(uint8_t major, uint8_t minor) {
    AppletBuilder b;
    b.version(major, minor).u8(2).u32(3);
    // Each flag switches on the fields that its version added, and later versions keep the earlier
    // ones. For 5.2, v47, v50 and v52 are true and v53 is false; for 4.7 only v47 is true.
    bool v47 = major > 4 || (major == 4 && minor >= 7), v50 = major >= 5, v52 = v50 && (major > 5 || minor >= 2),
         v53 = v50 && (major > 5 || minor >= 3);
    // Fractions are written in millionths: 250000 must read back as centerX 0.25, and the second
    // stop's 1000000 as position 1.0. The u8(2) before the colors is the number of stops.
    auto gradient = [&] { b.u8(3).u32(250000).u32(750000).u32(500000).u32(0).u8(2).u32(0xFF).u32(0).u32(0xFF00).u32(1000000); };
    // BGPic 1 named by the first two bytes of the magic.
    b.u8(0).u32(1).u32(0).u32(2).u32(0).u32(0).u32(0xFFFFFFFF).u32(1).u32(12);
    // The i16(-1) is the gradient angle, which must keep its sign when it is widened.
    if (v47) b.u8(2).u32(0x112233).u32(0x445566).i16(-1).u32(0).u32(0).u32(0);
    if (v50) gradient();
    if (v53) b.u32(320).u32(200).u32(1);
    // brush 2 with a global alpha of 0xFFFF
    b.u8(1).u32(2).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(13);
    // The five 16-bit values end with y, 40, and the global alpha, whose 0xFFFF must read back as
    // -1 and not 65535.
    b.i16(10).i16(20).i16(30).i16(40).i16(-1);
    if (v50) b.u8(1);
    if (v53) b.u32(0).u32(0).u32(0);
    // display 1 with 65 drag regions (64 kept) and one size region
    b.u8(10).u32(1).u32(0).u32(0).u32(0).u32(0).u32(0).u32(0).u32(14);
    b.u32(1).u32(5).u32(6).u32(800).u32(600).u32(0x123456).u32(0x2).u32(0x3).u32(0).u32(0);
    // The region over the limit of 64 must still be read from the file although it is dropped.
    // Otherwise its 20 bytes would be taken for the size regions, and the title after them would
    // be wrong too.
    b.u32(65);
    for (int i = 0; i < 65; ++i) b.u32(0).u32(i).u32(0).u32(1).u32(1);
    b.u32(1).u32(0).u32(1).u32(2).u32(3).u32(4);
    b.ltext("My Title");
    if (v47) b.u8(2).u32(0xABCDEF).i16(static_cast<int16_t>(0xFFFF)).u32(0).u32(0).u32(0);
    if (v50) gradient();
    if (v52) b.ltext("Desktop");
    if (v53) b.u8(1);
    return b.bytecode(dummyChunk());
}

TEST_F(AppletLoaderTest, DeclarationsFollowTheVersion) {
    // The versions sit on both sides of each field change: 5.3 has every block, 5.2 lacks the last
    // fields, 5.0 also lacks the public screen, and 4.7 has no gradient block.
    for (auto [major, minor] : {std::pair{5, 3}, {5, 2}, {5, 0}, {4, 7}}) {
        SCOPED_TRACE(std::to_string(major) + "." + std::to_string(minor));
        ASSERT_EQ(load(declarationsApplet(static_cast<uint8_t>(major), static_cast<uint8_t>(minor))), 0);
        ASSERT_EQ(applet.declarations.size(), 3u);
        const Declaration& bgpic = applet.declarations[0];
        EXPECT_EQ(bgpic.name, "LV");
        EXPECT_EQ(bgpic.arg1, -1);
        EXPECT_EQ(bgpic.line, 12u);
        EXPECT_EQ(bgpic.fillStyle, 2);
        EXPECT_EQ(bgpic.gradientAngle, -1);
        EXPECT_EQ(bgpic.appletPath, options.appletPath);
        const Declaration& brush = applet.declarations[1];
        EXPECT_EQ(brush.globalAlpha, -1);
        EXPECT_EQ(brush.y, 40);
        const Declaration& display = applet.declarations[2];
        EXPECT_EQ(display.displayWidth, 800);
        EXPECT_EQ(display.dragRegions.size(), 64u);
        EXPECT_EQ(display.sizeRegions.size(), 1u);
        EXPECT_EQ(display.title, "My Title");
        EXPECT_EQ(display.gradientAngle, -1);
        if (major == 5) {
            EXPECT_EQ(bgpic.gradient.style, 3);
            EXPECT_DOUBLE_EQ(bgpic.gradient.centerX, 0.25);
            ASSERT_EQ(display.gradient.stops.size(), 2u);
            EXPECT_DOUBLE_EQ(display.gradient.stops[1].position, 1.0);
        } else {
            EXPECT_EQ(bgpic.gradient.style, 2);  // no gradient block before 5.0
            EXPECT_TRUE(display.gradient.stops.empty());
        }
        // Among the versions listed only 5.3 has minor 3, so this test is enough to pick the one
        // that carries scale fields.
        EXPECT_EQ(bgpic.scaleWidth, minor == 3 ? 320u : 0u);
        EXPECT_EQ(display.pubScreen, major == 5 && minor >= 2 ? "Desktop" : "");
    }
}

TEST_F(AppletLoaderTest, FirstDisplayRecordsShareOneDeclaration) {
    AppletBuilder b;
    // These records each describe one aspect of the same display: size, two style switches, color
    // and position. The loader has to gather them into a single declaration instead of adding one
    // per record.
    b.version(5, 3).u8(3).i16(320).i16(240).u8(18).u8(1).u8(19).u8(0).u8(5).u32(0xFF0000).u8(6).u32(10).u32(20);
    b.u8(28).u8(1).u32(50).u32(60).u8(1);
    ASSERT_EQ(load(b.bytecode(dummyChunk())), 0);
    ASSERT_EQ(applet.declarations.size(), 1u);
    const Declaration& d = applet.declarations[0];
    EXPECT_EQ(d.kind, DECL_DISPLAY);
    EXPECT_EQ(d.id, 1u);
    // No record here gives a title, so this is the loader's default.
    EXPECT_EQ(d.title, "Lumivista");
    EXPECT_EQ(d.displayWidth, 320);
    EXPECT_EQ(d.displayHeight, 240);
    EXPECT_EQ(d.color, 0xFF0000u);
    EXPECT_EQ(d.displayX, 10);
    EXPECT_EQ(d.flags, DF_ACTIVE | DF_BORDERLESS | DF_LAYERSCALE | DF_SMOOTHSCALE);
    // The mask holds the styles that the applet stated, whatever their value. DF_FIXED was given
    // as 0, so it is in the mask but not in the flags, which tells "off" from "not stated".
    EXPECT_EQ(d.flagMask, DF_BORDERLESS | DF_FIXED);
    EXPECT_EQ(d.scaleWidth, 50u);
}

TEST_F(AppletLoaderTest, InformationLabelsConstantsAndSettings) {
    AppletBuilder b;
    b.version(5, 3);
    // Records 11, 12 and 15 fill appInfo at 0, 1 and 4, the record number less 11. A leading 0xFF
    // byte reads back as "$", and the 300 characters are cut to 255.
    b.u8(11).text("Title").u8(12).raw("\xFFVER: game 1.0").u8(0).u8(15).text(std::string(300, 'x'));
    b.u8(9).u32(2).u32(7).text("start").u32(42).text("loop");
    // A constant is a name, a type byte (0 for a number, 1 for text) and its value; the empty name
    // ends the list.
    b.u8(31).text("SPEED").u8(0).f64(2.5).text("NAME").u8(1).text("Hero").text("");
    b.u8(16).u8(2).u8(21).u8(1).u8(22).i16(1024).i16(768).u8(23).u8(24).u8(32).u32(1);
    b.u8(17).u8(4).u32(3).u32(10).u32(20).u32(0xFF).u32(0xFF00).u8(1);
    b.u8(8).u32(1).u32(1).u32(40).u32(0).text("main.lvs");
    b.u8(27).u32(1).u32(41).u32(50).u32(3).text("inc.lvs").text("chunk2");
    // Record 0 carries its own length, 3, so its bytes can be passed over. That flag7 is set
    // afterwards shows the reader stayed in step through the skipped data.
    b.u8(4).ltext("skipped").u8(0).u32(3).raw("abc").u8(7);
    ASSERT_EQ(load(b.bytecode(dummyChunk())), 0);
    EXPECT_EQ(applet.appInfo[0], "Title");
    EXPECT_EQ(applet.appInfo[1], "$VER: game 1.0");
    EXPECT_EQ(applet.appInfo[4].size(), 255u);
    ASSERT_EQ(applet.labels.size(), 2u);
    EXPECT_EQ(applet.labels[1], (std::pair<std::string, uint32_t>{"loop", 42}));
    ASSERT_EQ(applet.userConstants.size(), 2u);
    EXPECT_DOUBLE_EQ(applet.userConstants[0].number, 2.5);
    EXPECT_EQ(applet.userConstants[1].text, "Hero");
    EXPECT_EQ(applet.displayMode, DM_FULLSCREEN);
    EXPECT_EQ(applet.hideTitleBar, 1);
    EXPECT_EQ(applet.screenWidth, 1024);
    EXPECT_EQ(applet.screenDepth, 24);
    EXPECT_EQ(applet.runtimeFlags, 1u);
    EXPECT_EQ(applet.backfill.kind, BF_PICTURE);
    EXPECT_EQ(applet.backfill.y, 20);
    EXPECT_TRUE(applet.backfill.scalePicture);
    ASSERT_EQ(applet.sourceFiles.size(), 2u);
    // Record 8 has no chunk name of its own, so the applet's path takes its place; record 27
    // brings both a chunk name and a base line.
    EXPECT_EQ(applet.sourceFiles[0].chunkName, options.appletPath);
    EXPECT_EQ(applet.sourceFiles[1].chunkName, "chunk2");
    EXPECT_EQ(applet.sourceFiles[1].baseLine, 3u);
    EXPECT_TRUE(applet.flag7);
}

TEST_F(AppletLoaderTest, LockedSettingsResetDisplayOptions) {
    AppletBuilder b;
    // Record 29 comes last so that there is a display mode and a screen size for it to undo.
    b.version(5, 3).u8(16).u8(2).u8(22).i16(800).i16(600).u8(29);
    ASSERT_EQ(load(b.bytecode(dummyChunk())), 0);
    EXPECT_TRUE(applet.settingsLocked);
    EXPECT_EQ(applet.displayMode, DM_NOTSET);
    EXPECT_EQ(applet.screenWidth, -1);
}

TEST_F(AppletLoaderTest, LinkedFilesInlineAndElsewhere) {
    AppletBuilder b;
    b.version(5, 3).u8(26).u32(2).u32(0);
    b.text("data\\Level1.txt").u32(5).raw("hello");
    // Taken right after the five bytes of "hello" were added, so it is the position of their first
    // byte within the applet.
    size_t inlineAt = b.size() - 5;
    // A size of 0xFFFFFFFF marks data kept elsewhere in the container; the real size, 3, and the
    // offset, 4, follow.
    b.text("::font:Sans").u32(0xFFFFFFFF).u32(3).u32(4);
    const std::string prefix(100, '#');  // an applet that starts inside a bigger file
    ASSERT_EQ(load(b.bytecode(dummyChunk()), prefix.size(), prefix), 0);
    ASSERT_EQ(applet.linkedFiles.size(), 2u);
    // Offsets come back as positions in the whole file, not in the applet. With the prefix of 100
    // bytes, the stored offset 4 of the second file becomes 104.
    EXPECT_EQ(applet.linkedFiles[0].offset, prefix.size() + inlineAt);
    EXPECT_EQ(applet.linkedFiles[0].size, 5u);
    EXPECT_EQ(applet.linkedFiles[1].offset, prefix.size() + 4);
    EXPECT_EQ(applet.linkedFiles[1].containerPath, options.appletPath);
}

TEST_F(AppletLoaderTest, CompressedApplets) {
    AppletBuilder plain = AppletBuilder().version(5, 3).u8(11).text("packed").bytecode(dummyChunk());
    std::string plainPath = dir.file("plain.lva"), packedPath = dir.file("packed.lva");
    plain.writeTo(plainPath);
    const char magic[4] = {'L', 'V', 'Z', 0};
    ASSERT_EQ(io::compressContainer(plainPath, packedPath, magic), 0);
    // The unpacked copy never has a name in the temporary directory, so
    // nothing is left there however the process ends.
    std::string tmp = dir.file("tmp");
    std::filesystem::create_directory(tmp);
    const char* oldTmp = getenv("TMPDIR");
    // Copied because a later setenv may invalidate the pointer from getenv; after that, oldTmp
    // only tells whether the variable was set.
    std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);
    options.appletPath = packedPath;
    ASSERT_EQ(loadApplet(options, applet, 0), 0);
    EXPECT_EQ(applet.appInfo[0], "packed");
    EXPECT_NE(applet.loadedPath, packedPath);
    // Checked while the unpacked copy is still in use, which a check after the cleanup could not
    // show.
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    {
        // The inner scope closes this stream before deleteRunTempFiles runs.
        io::StreamPtr copy(io::openStream(applet.loadedPath, io::StreamMode::Read));
        ASSERT_TRUE(copy);
        EXPECT_EQ(io::streamLength(copy.get()), static_cast<int64_t>(std::filesystem::file_size(plainPath)));
    }
    deleteRunTempFiles();

    // Cut the zlib stream short: an error, and still no file left.
    std::filesystem::resize_file(packedPath, std::filesystem::file_size(packedPath) - 8);
    // Losing 8 bytes removes the 4-byte checksum that ends a zlib stream and some data before it,
    // so the stream cannot finish.
    applet = AppletRecord{};
    options.appletPath = packedPath;
    EXPECT_EQ(loadApplet(options, applet, 0), ERR_ZLIBDATA);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    deleteRunTempFiles();
    // The environment belongs to the whole process, so later tests would otherwise use a directory
    // that goes away with this fixture.
    if (oldTmp) setenv("TMPDIR", savedTmp.c_str(), 1);
    else unsetenv("TMPDIR");
}

TEST(AppletInflateLimit, RatioWithFloorAndCeiling) {
    // The 10 MiB row shows the ratio, 64. At 2 MiB that gives only 128 MiB, so the floor of 256
    // MiB applies; at 100 MiB it gives 6400 MiB, so the 32-bit ceiling applies. UINT64_MAX would
    // give a small limit if the multiplication wrapped.
    struct Case {
        uint64_t packed, limit;
    } cases[] = {
        {0, 256ull << 20},
        {2ull << 20, 256ull << 20},  // a 2 MiB applet may not become 2 GiB
        {10ull << 20, 640ull << 20},
        {100ull << 20, 0xFFFFFFFFull},
        {UINT64_MAX, 0xFFFFFFFFull},
    };
    for (const Case& c : cases) EXPECT_EQ(appletInflateLimit(c.packed), c.limit) << c.packed;
}

}  // namespace
}  // namespace rt
