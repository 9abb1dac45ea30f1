// The Protracker player: loading checks, timing, loops that must end, the
// output arithmetic, and song length and note onsets against openmpt123.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error_codes.h"
#include "sound/protracker.h"
#include "sound/testing/mod_builder.h"
#include "sound/testing/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace audio {
namespace {

using soundtest::ModBuilder;

// ModulePlayer keeps a reference to the Module, so a caller that builds a player must hold the
// returned value for as long as the player lives.
Module load(const ModBuilder& b) {
    Module m;
    auto bytes = b.bytes();
    EXPECT_EQ(loadModule(bytes.data(), bytes.size(), m), ERR_NONE);
    return m;
}

// Returns interleaved left and right values, cut to the frames the player delivered, so a song
// that ends early gives a shorter vector.
std::vector<int16_t> render(const Module& m, int frames) {
    ModulePlayer player(m, 1);
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    int got = player.read(out.data(), frames);
    out.resize(static_cast<size_t>(got) * 2);
    return out;
}

TEST(ModuleLoader, ChecksCountsAndLengthsAgainstTheFile) {
    ModBuilder b;
    b.instrument(1, std::vector<int8_t>(100, 1)).order({0, 1});
    auto good = b.bytes();
    Module m;
    ASSERT_EQ(loadModule(good.data(), good.size(), m), ERR_NONE);
    EXPECT_EQ(m.patternCount, 2);
    EXPECT_EQ(m.instruments[0].length, 100u);

    // A sample that runs past the end keeps what the file holds.
    auto cut = good;
    // The sample data is the last thing in the file, so removing 40 bytes leaves 60 of its 100.
    cut.resize(cut.size() - 40);
    ASSERT_EQ(loadModule(cut.data(), cut.size(), m), ERR_NONE);
    EXPECT_EQ(m.instruments[0].length, 60u);

    // An order entry naming pattern 100 needs 101 patterns the file does not have.
    auto lying = good;
    // The order table starts at byte 952. Entry 5 lies beyond the two orders the song plays, yet
    // it still counts towards the number of patterns.
    lying[952 + 5] = 100;
    EXPECT_EQ(loadModule(lying.data(), lying.size(), m), ERR_NOTPROTRACKER);

    auto noSignature = good;
    std::memcpy(noSignature.data() + 1080, "M!K!", 4);
    EXPECT_EQ(loadModule(noSignature.data(), noSignature.size(), m), ERR_NOTPROTRACKER);
    // 1000 bytes end before the signature at 1080, so the size has to be checked before the
    // signature is read.
    EXPECT_EQ(loadModule(good.data(), 1000, m), ERR_NOTPROTRACKER);
}

TEST(ModulePlayer, TimingOfTicksAndRows) {
    struct Case {
        const char* name;
        int effect, param;
        int64_t ms;
    };
    // A tick lasts 2.5 / tempo seconds: 48000 * 2.5 / 125 = 960 frames, or 800 at tempo 150. Six
    // ticks of 960 make the 5760 frames of a default row, which is 120 ms.
    const Case cases[] = {
        {"speed 6, tempo 125: 5760 frames a row", 0, 0, 64 * 5760 * 1000 / 48000},
        {"tempo 150: 800 frames a tick", 0xF, 150, 64 * 6 * 800 * 1000 / 48000},
        {"speed 3", 0xF, 3, 64 * 3 * 960 * 1000 / 48000},
        {"break at row 0 to row 32 of the next order", 0xD, 0x32, (1 + 32) * 5760 * 1000 / 48000},
        {"F00 ends the song at once", 0xF, 0, 5760 * 1000 / 48000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModBuilder b;
        b.order({0, 0}).cell(0, 0, 0, 0, 0, c.effect, c.param);
        // The break needs a second pattern without the effect; with pattern 0 in both orders it
        // would break again in order 1. Its expected time already covers the whole run: row 0 plus
        // rows 32 to 63.
        if (c.effect == 0xD) b.order({0, 1});
        // Order 0 then order 1: two patterns unless a jump or end cuts it.
        int64_t expected = c.effect == 0xD || (c.effect == 0xF && c.param == 0) ? c.ms : 2 * c.ms;
        EXPECT_EQ(moduleDurationMs(load(b)), expected);
    }
}

TEST(ModulePlayer, EndlessJumpsAndLoopsEndAfterABound) {
    struct Case {
        const char* name;
        ModBuilder module;
    };
    std::vector<Case> cases;
    cases.push_back({"B00 on the first row", ModBuilder().order({0, 0}).cell(0, 0, 0, 0, 0, 0xB, 0)});
    // B00 and D05 share row 5: the jump picks order 0 and the break picks row 5, which leads back
    // to the same row.
    cases.push_back({"break to the same row forever", ModBuilder().order({0, 1}).cell(0, 5, 0, 0, 0, 0xB, 0).cell(0, 5, 1, 0, 0, 0xD, 0x05)});
    // Two channels' pattern loops that restart each other never finish.
    cases.push_back({"crossed pattern loops",
                     ModBuilder().cell(0, 0, 0, 0, 0, 0xE, 0x60).cell(0, 1, 1, 0, 0, 0xE, 0x60).cell(0, 2, 0, 0, 0, 0xE, 0x6F)
                         .cell(0, 3, 1, 0, 0, 0xE, 0x6F).cell(0, 3, 2, 0, 0, 0xF, 1)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Module m = load(c.module);
        int64_t ms = moduleDurationMs(m);
        EXPECT_GT(ms, 0);
        // The slowest row is 31 ticks at tempo 32, each 2500 / 32 ms long. Multiplying before
        // dividing keeps the fraction of 78.125 ms; the 1000 is slack.
        EXPECT_LE(ms, ModulePlayer::kMaxRowsPerRun * 31 * 2500 / 32 + 1000);
    }
}

TEST(ModulePlayer, ChannelPansVolumesAndTheFilter) {
    // A looping square of value 64 at full volume.
    ModBuilder b;
    // All 64 bytes are equal and the loop spans the whole sample, so a playing channel settles on
    // one constant value.
    b.instrument(1, std::vector<int8_t>(64, 64), 64, 0, 0, 64);
    struct Case {
        const char* name;
        int channel, effect, param;
        int16_t left, right;
    };
    // sample 64 x volume 64 x weight 255 >> 7 = 8160 on one side.
    const Case cases[] = {
        {"first channel plays right", 0, 0, 0, 0, 8160},
        {"second channel plays left", 1, 0, 0, 8160, 0},
        {"volume 64 is the most (C50 clamps)", 2, 0xC, 0x50, 8160, 0},
        {"volume 32", 3, 0xC, 0x20, 0, 4080},
        {"filter passes a constant", 0, 0xE, 0x00, 0, 8160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModBuilder m = b;
        m.cell(0, 0, c.channel, 428, 1, c.effect, c.param);
        // 4800 frames are five ticks, still inside the first row. Only the last frame is compared,
        // which gives the filter time to settle.
        auto out = render(load(m), 4800);
        ASSERT_EQ(out.size(), 9600u);
        EXPECT_NEAR(out[9598], c.left, 1);
        EXPECT_NEAR(out[9599], c.right, 1);
    }
}

// One note every 16 rows on alternating channels; the frames at which the
// sound starts must agree with openmpt123's rendering to within 2 ms.
TEST(ModulePlayer, NoteOnsetsAndSongLengthMatchOpenmpt) {
    if (!soundtest::haveTool("openmpt123")) GTEST_SKIP() << "openmpt123 not installed";
    testsupport::TempDir dir;
    ModBuilder b;
    std::vector<int8_t> burst(2000, 0);
    // The wave is at full swing from its first byte, which makes a sharp onset. It has no loop, so
    // each burst dies away and leaves silence before the next.
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<int8_t>(i % 32 < 16 ? 100 : -100);
    b.instrument(1, burst).order({0, 1});
    b.cell(0, 0, 0, 0, 0, 0xF, 140);
    for (int row = 0; row < 64; row += 16) b.cell(0, row, row / 16 % 4, 428, 1, 0, 0);
    // Speed 4 shortens the rows from here on, so later onsets also depend on a speed change in
    // mid-song. Period 214 plays the burst twice as fast as 428.
    b.cell(1, 8, 1, 0, 0, 0xF, 4);
    for (int row = 8; row < 64; row += 8) b.cell(1, row, 2, 214, 1, 0, 0);
    std::string path = dir.file("onsets.mod");
    soundtest::writeFile(path, b.bytes());

    Module m = load(b);
    std::string info = soundtest::runTool("openmpt123 --info " + path + " 2>&1");
    size_t at = info.find("Duration");
    ASSERT_NE(at, std::string::npos) << info;
    int minutes = 0;
    double seconds = 0;
    // Reads minutes and seconds after the first colon that follows the word Duration.
    ASSERT_EQ(std::sscanf(info.c_str() + info.find(':', at) + 1, " %d:%lf", &minutes, &seconds), 2) << info;
    EXPECT_NEAR(moduleDurationMs(m), (minutes * 60 + seconds) * 1000, 10);

    // --no-float asks for integer samples, because the rendered data is read as int16_t below.
    ASSERT_EQ(std::system(("openmpt123 --quiet --render --force --no-float --samplerate 48000 --filter 1 --output-type wav " + path +
                           " > /dev/null 2>&1").c_str()), 0);
    auto wav = soundtest::readFile(path + ".wav");
    ASSERT_GT(wav.size(), 44u);
    // A loud frame is an onset only after more than 480 quiet ones, 10 ms, so sign changes within
    // a burst do not count. Since quiet starts at 0, sound within the first 480 frames is not
    // recorded, and the note on row 0 is missing from both lists.
    auto onsets = [](const int16_t* frames, size_t count) {
        std::vector<size_t> found;
        size_t quiet = 0;
        for (size_t f = 0; f < count; ++f) {
            bool loud = std::abs(frames[2 * f]) + std::abs(frames[2 * f + 1]) > 500;
            if (loud && quiet > 480) found.push_back(f);
            quiet = loud ? 0 : quiet + 1;
        }
        return found;
    };
    // The samples follow a 44-byte WAV header, and a 16-bit stereo frame takes 4 bytes.
    size_t theirFrames = (wav.size() - 44) / 4;
    auto theirs = onsets(reinterpret_cast<const int16_t*>(wav.data() + 44), theirFrames);
    auto ours = render(m, static_cast<int>(theirFrames));
    auto mine = onsets(ours.data(), ours.size() / 2);
    ASSERT_EQ(mine.size(), theirs.size());
    // Two silent renderings would give equal, empty lists; the minimum rules that out.
    ASSERT_GE(mine.size(), 6u);
    for (size_t i = 0; i < mine.size(); ++i) EXPECT_NEAR(double(mine[i]), double(theirs[i]), 96.0) << "onset " << i;
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// Inverting a byte twice restores it, so the expected data depends on whether each byte is hit an
// odd or even number of times. At speed 15 the six ticks hit bytes 5, 6, 7, 4, 5, 6: 5 and 6 come
// back, 7 and 4 stay inverted. Without a loop, bytes 1 and 0 take turns and are hit three times
// each.
TEST(ModulePlayer, InvertLoopRewritesTheLoopInItsOwnCopy) {
    struct Case {
        const char* name;
        int speed;
        std::vector<int8_t> data;
        uint32_t loopStart, loopLength;
        std::vector<int8_t> after;  // after one row of six ticks
    };
    const Case cases[] = {
        // Every tick: bytes 5, 6, 7, then back to 4, 5, 6.
        {"speed 15 walks the loop and wraps", 15, {1, 2, 3, 4, 10, 20, 30, 40}, 4, 4, {1, 2, 3, 4, ~10, 20, 30, ~40}},
        // 32 a tick: the sum reaches 128 on the fourth tick only.
        {"speed 12 inverts every fourth tick", 12, {1, 2, 3, 4, 10, 20, 30, 40}, 4, 4, {1, 2, 3, 4, 10, ~20, 30, 40}},
        {"without a loop the first two bytes", 15, {5, 6, 7, 8}, 0, 0, {~5, ~6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModBuilder b;
        // EF0 on row 1 stops the effect, which limits the changes to the six ticks of row 0.
        b.instrument(1, c.data, 64, 0, c.loopStart, c.loopLength)
            .cell(0, 0, 0, 428, 1, 0xE, 0xF0 | c.speed)
            .cell(0, 1, 0, 0, 0, 0xE, 0xF0);  // EF0 stops it
        Module m = load(b);
        // The flag is what makes a player take its own copy; without it instrumentData would point
        // into the module.
        ASSERT_TRUE(m.invertsLoops);
        ModulePlayer player(m, 1);
        // Three rows run past the EF0 on row 1, so the bytes are compared after the effect has
        // stopped.
        std::vector<int16_t> out(3 * 5760 * 2);
        player.read(out.data(), 3 * 5760);
        const int8_t* bytes = player.instrumentData(1);
        EXPECT_EQ(std::vector<int8_t>(bytes, bytes + c.data.size()), c.after);
        // The module itself is untouched, and a rewound player starts from it.
        const int8_t* original = reinterpret_cast<const int8_t*>(m.file.data() + m.instruments[0].offset);
        EXPECT_EQ(std::vector<int8_t>(original, original + c.data.size()), c.data);
        player.rewind();
        // bytes was fetched before the rewind, so this also relies on rewind refilling the copy in
        // place.
        EXPECT_EQ(std::vector<int8_t>(bytes, bytes + c.data.size()), c.data);
    }
}

}  // namespace
}  // namespace audio
