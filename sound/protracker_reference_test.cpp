// The module player against libxmp (loaded at run time): the song length and
// the time at which every row starts, for small modules that exercise
// speed, tempo, breaks, jumps, pattern loops and pattern delays. (F00 is
// left out: here it ends the song, libxmp plays on.)
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "base/error_codes.h"
#include "sound/protracker.h"
#include "sound/testing/mod_builder.h"

#if __has_include(<xmp.h>)
#include <xmp.h>
// The header gives the types and prototypes at build time, while the library itself is opened only
// when a test runs. Without the header both tests compile down to a skip.
#define LV_HAVE_XMP_HEADER 1
#endif

namespace audio {
namespace {

using soundtest::ModBuilder;
using Timeline = std::map<std::pair<int, int>, double>;  // (order, row) -> first start in ms

// Steps the player and notes when each position first starts. The clock is read before the step
// and the position after it, because the step is what enters the row: the time before it is the
// row's start.
Timeline ourTimeline(const Module& m, double& lengthMs) {
    Timeline t;
    ModulePlayer p(m, 1);
    while (!p.ended()) {
        double at = p.framesDone() * 1000.0 / kModRate;
        // skipFrames moves by whole ticks, so asking for one frame is the smallest step and no row
        // is passed unnoticed.
        p.skipFrames(1);
        // emplace leaves an existing key alone, so later ticks of a row and repeats in a pattern
        // loop do not replace its first start.
        t.emplace(std::make_pair(p.order(), p.row()), at);
    }
    lengthMs = p.framesDone() * 1000.0 / kModRate;
    return t;
}

#ifdef LV_HAVE_XMP_HEADER
// Each pointer takes its type from the header's prototype through decltype. Members initialise in
// declaration order, so lib must stay first. The test of lib matters because glibc treats a null
// handle as RTLD_DEFAULT and would search the whole process instead.
struct Xmp {
    void* lib = dlopen("libxmp.so.4", RTLD_NOW);
    decltype(&xmp_create_context) create = lib ? reinterpret_cast<decltype(create)>(dlsym(lib, "xmp_create_context")) : nullptr;
    decltype(&xmp_load_module_from_memory) load =
        lib ? reinterpret_cast<decltype(load)>(dlsym(lib, "xmp_load_module_from_memory")) : nullptr;
    decltype(&xmp_start_player) start = lib ? reinterpret_cast<decltype(start)>(dlsym(lib, "xmp_start_player")) : nullptr;
    decltype(&xmp_play_frame) play = lib ? reinterpret_cast<decltype(play)>(dlsym(lib, "xmp_play_frame")) : nullptr;
    decltype(&xmp_get_frame_info) info = lib ? reinterpret_cast<decltype(info)>(dlsym(lib, "xmp_get_frame_info")) : nullptr;
    decltype(&xmp_free_context) freeContext = lib ? reinterpret_cast<decltype(freeContext)>(dlsym(lib, "xmp_free_context")) : nullptr;
    bool ok() const { return create && load && start && play && info && freeContext; }
};

// The caller must pass lengthMs as 0: it doubles as the time of the last accepted frame, against
// which a clock that runs backwards is noticed.
Timeline xmpTimeline(const Xmp& x, std::vector<uint8_t> bytes, double& lengthMs) {
    Timeline t;
    xmp_context c = x.create();
    // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
    // return a Timeline.
    EXPECT_EQ(x.load(c, bytes.data(), static_cast<long>(bytes.size())), 0);
    x.start(c, kModRate, 0);
    static xmp_frame_info fi;
    // The cap on frames ends the loop even if neither a loop count nor a clock restart shows up.
    for (int frames = 0; frames < 200000 && x.play(c) == 0; ++frames) {
        x.info(c, &fi);
        // A loop, or a restart after the last order (its clock starts again).
        if (fi.loop_count > 0 || fi.time < lengthMs) break;
        // frame_time is in microseconds and time in milliseconds: a frame of 20000 that ends at
        // 120 started at 100.
        double at = fi.time - fi.frame_time / 1000.0;  // fi.time is the end of the frame
        t.emplace(std::make_pair(fi.pos, fi.row), at);
        lengthMs = fi.time;
    }
    x.freeContext(c);
    return t;
}
#endif

TEST(ModuleReference, RowTimesAndLengthMatchLibxmp) {
#ifndef LV_HAVE_XMP_HEADER
    GTEST_SKIP() << "libxmp-dev not installed";
#else
    Xmp x;
    if (!x.ok()) GTEST_SKIP() << "libxmp not installed";
    std::vector<std::pair<const char*, ModBuilder>> cases;
    // Parameters below 32 set the speed and those from 32 up the tempo, so 33 and 9 test either
    // side of that border.
    cases.push_back({"speed and tempo changes", ModBuilder().order({0, 1})
                         .cell(0, 0, 0, 0, 0, 0xF, 3).cell(0, 10, 1, 0, 0, 0xF, 80).cell(0, 20, 2, 0, 0, 0xF, 201)
                         .cell(1, 5, 3, 0, 0, 0xF, 33).cell(1, 6, 0, 0, 0, 0xF, 9)});
    // The digits of D are read as decimal: D10 on row 3 enters order 1 at row 10, B03 on row 20
    // skips order 2, and D32 in the last order ends the run. That makes 4 + 11 + 3 = 18 rows.
    cases.push_back({"break and forward jump", ModBuilder().order({0, 1, 2, 3})
                         .cell(0, 3, 0, 0, 0, 0xD, 0x10).cell(1, 20, 1, 0, 0, 0xB, 3).cell(3, 2, 2, 0, 0, 0xD, 0x32)});
    // E60 marks row 4 and E62 returns there twice, so rows 4 to 8 play three times: 64 + 10 = 74
    // rows, at speed 2.
    cases.push_back({"pattern loop", ModBuilder().order({0})
                         .cell(0, 4, 0, 0, 0, 0xE, 0x60).cell(0, 8, 0, 0, 0, 0xE, 0x62).cell(0, 0, 1, 0, 0, 0xF, 2)});
    // EE3 holds its row for three more row lengths and EE1 for one, so the pattern lasts as long
    // as 68 rows.
    cases.push_back({"pattern delay", ModBuilder().order({0})
                         .cell(0, 2, 0, 0, 0, 0xE, 0xE3).cell(0, 30, 3, 0, 0, 0xE, 0xE1)});
    for (auto& [name, b] : cases) {
        SCOPED_TRACE(name);
        Module m;
        auto bytes = b.bytes();
        ASSERT_EQ(loadModule(bytes.data(), bytes.size(), m), ERR_NONE);
        double ourLength = 0, theirLength = 0;
        Timeline ours = ourTimeline(m, ourLength);
        Timeline theirs = xmpTimeline(x, bytes, theirLength);
        EXPECT_NEAR(ourLength, theirLength, 25.0);
        // The loop below walks only libxmp's rows; comparing the sizes catches rows that only our
        // player visits.
        EXPECT_EQ(ours.size(), theirs.size());
        for (const auto& [position, at] : theirs) {
            auto it = ours.find(position);
            ASSERT_NE(it, ours.end()) << "order " << position.first << " row " << position.second;
            EXPECT_NEAR(it->second, at, 1.5) << "order " << position.first << " row " << position.second;
        }
    }
#endif
}

// Real modules from a Debian game package: the same song length and row
// times as libxmp.
TEST(ModuleReference, RealModulesMatchLibxmp) {
#ifndef LV_HAVE_XMP_HEADER
    GTEST_SKIP() << "libxmp-dev not installed";
#else
    Xmp x;
    const std::filesystem::path dir = "/usr/share/games/tecnoballz/musics";
    if (!x.ok() || !std::filesystem::is_directory(dir)) GTEST_SKIP() << "libxmp or tecnoballz-data not installed";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Module m;
        // The loader serves as the filter here: whatever it refuses is passed over, not counted as
        // a failure.
        if (loadModule(bytes.data(), bytes.size(), m) != ERR_NONE) continue;
        SCOPED_TRACE(entry.path().filename().string());
        double ourLength = 0, theirLength = 0;
        Timeline ours = ourTimeline(m, ourLength);
        Timeline theirs = xmpTimeline(x, bytes, theirLength);
        EXPECT_NEAR(ourLength, theirLength, 25.0);
        int late = 0;
        for (const auto& [position, at] : theirs) {
            auto it = ours.find(position);
            // A row our player never reaches counts the same as one that starts over 1.5 ms away.
            if (it == ours.end() || std::abs(it->second - at) > 1.5) ++late;
        }
        EXPECT_EQ(late, 0) << "rows that start elsewhere";
        ++compared;
    }
    // Without this, a directory holding no loadable module would pass with nothing compared.
    EXPECT_GT(compared, 0);
#endif
}

}  // namespace
}  // namespace audio
