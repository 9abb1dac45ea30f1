// Sound files played as music are streamed from the open file: long files
// under a tight memory budget, positions checked against sox, seeking,
// looping, files that end early and the streaming thread's handoff.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/error_codes.h"
#include "base/memory_budget.h"
#include "io/virtual_names.h"
#include "platform/null/null_backend.h"
#include "sound/music.h"
#include "sound/music_streamer.h"
#include "sound/notifications.h"
#include "sound/sample_readers.h"
#include "sound/sound_output.h"
#include "sound/testing/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace audio {
namespace {

// 6000 Hz plays at exactly an eighth of the 48000 Hz output: every source
// frame fills eight output frames, so the output can be compared frame by
// frame with the file.
constexpr uint32_t kRate = 6000;
constexpr int kStep = 48000 / kRate;

// Noise that never holds the 8-bit silence value, so that silence in the
// output always means "no data".
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        uint8_t b = static_cast<uint8_t>(seed >> 24);
        v[i] = b == 0x80 ? 0x81 : b;
    }
    return v;
}

// 8-bit unsigned file bytes as the 16-bit values the mixer plays.
std::vector<int16_t> expected8(const std::vector<uint8_t>& bytes, size_t from, size_t n) {
    std::vector<int16_t> v;
    for (size_t i = from; i < from + n && i < bytes.size(); ++i) v.push_back(static_cast<int16_t>((bytes[i] - 128) * 256));
    return v;
}

class MusicStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        configureOutput(false, 64);
        useOutputDevice(&platform::nullAudio());
        ASSERT_TRUE(ensureOutput());
        ASSERT_EQ(voiceMixer().outputRate(), 48000);
        clearNotifications();
        setNotificationsWanted(false, false, true);
    }
    void TearDown() override {
        if (Music* m = playingMusic()) stopMusic(*m);
        setNotificationsWanted(false, false, false);
        closeOutput();
        useOutputDevice(nullptr);
        base::setMemoryBudget(base::kUnlimitedMemory);
    }

    int32_t open(const std::string& name, Music& m) {
        io::StreamPtr s(io::openStream(name, io::StreamMode::Read));
        if (!s) return ERR_READFILE;
        return openMusic(s, m);
    }

    // Pulls `sourceFrames` source frames' worth of output; the left and
    // right values of each source frame.
    std::pair<std::vector<int16_t>, std::vector<int16_t>> render(size_t sourceFrames) {
        std::vector<int16_t> left, right;
        while (left.size() < sourceFrames) {
            size_t n = std::min<size_t>(sourceFrames - left.size(), 4096);
            const std::vector<int16_t>& out = platform::nullAudio().pull(static_cast<int>(n) * kStep);
            for (size_t f = 0; f < n; ++f) {
                left.push_back(out[2 * kStep * f]);
                right.push_back(out[2 * kStep * f + 1]);
            }
        }
        return {left, right};
    }

    int musicEnds() {
        std::vector<SoundNotification> notes;
        takeSoundNotifications(notes);
        int ends = 0;
        for (const SoundNotification& n : notes) ends += n.kind == NOTE_MUSIC_END;
        return ends;
    }

    testsupport::TempDir dir_;
};

// Ten minutes of 8-bit mono: 3.6 MB, more than the budget the test allows.
TEST_F(MusicStreamTest, LongFilePlaysUnderABudgetThatReadingItWholeExceeds) {
    std::vector<uint8_t> data = noise(600 * kRate, 1);
    std::string path = dir_.file("long.wav");
    soundtest::writeFile(path, soundtest::waveFile(1, 8, kRate, data));
    base::setMemoryBudget(base::memoryInUse() + (1u << 20));

    Sample whole;
    io::StreamPtr s(io::openStream(path, io::StreamMode::Read));
    EXPECT_EQ(readSampleFile(s.get(), whole), ERR_MEM);

    Music m;
    ASSERT_EQ(open(path, m), ERR_NONE);
    EXPECT_EQ(m.durationMs(), 600000);
    EXPECT_STREQ(m.formatName(), "RIFF WAVE");
    EXPECT_EQ(m.sampleFormat(), FMT_S8_MONO);
    EXPECT_EQ(m.rate(), static_cast<int32_t>(kRate));
    EXPECT_EQ(m.bitRate(), 48000);
    uint64_t before = pcmBytesInUse();
    ASSERT_EQ(playMusic(m, 1, 64), ERR_NONE);
    EXPECT_LE(pcmBytesInUse() - before, StreamedMusic::kBufferBytes);

    // The first minute, the stretch at 9:58 and the end.
    auto [left, right] = render(60 * kRate);
    EXPECT_EQ(left, expected8(data, 0, 60 * kRate));
    EXPECT_EQ(right, left);
    EXPECT_EQ(m.positionMs() / 1000, 60);
    ASSERT_EQ(seekMusic(m, 598000), ERR_NONE);
    auto tail = render(3 * kRate).first;
    std::vector<int16_t> want = expected8(data, 598 * kRate, 2 * kRate);
    want.resize(3 * kRate, 0);
    EXPECT_EQ(tail, want);
    EXPECT_FALSE(musicIsPlaying(m));
    EXPECT_EQ(musicEnds(), 1);
}

// sox cuts the same stretches out of the file: an oracle for where the data
// starts and which frame a position in ms means. The same file made lossless
// FLAC by sox streams through the decoder and its seek.
TEST_F(MusicStreamTest, StretchesMatchSoxTrim) {
    if (!soundtest::haveTool("sox")) GTEST_SKIP() << "sox not installed";
    std::string path = dir_.file("noise.wav"), flac = dir_.file("noise.flac");
    // An odd chunk before the data (with its pad byte) and 16-bit stereo.
    std::vector<uint8_t> pcm = noise(200 * kRate * 4, 7);
    std::vector<uint8_t> odd = soundtest::Bytes().str("LIST").le32(3).str("abc").u8(0).b;
    soundtest::writeFile(path, soundtest::waveFile(2, 16, kRate, pcm, -1, odd));
    ASSERT_EQ(std::system(("sox " + path + " " + flac).c_str()), 0);
    struct Case {
        int64_t seekMs;  // -1: from the start, without seeking
        size_t frames;
    };
    const Case cases[] = {{-1, 30000}, {123457, 40000}, {3, 20000}, {199000, 6000}};
    for (const std::string& file : {path, flac}) {
        SCOPED_TRACE(file);
        Music m;
        ASSERT_EQ(open(file, m), ERR_NONE);
        ASSERT_EQ(playMusic(m, 1, 64), ERR_NONE);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.seekMs);
            if (c.seekMs >= 0) {
                ASSERT_EQ(seekMusic(m, c.seekMs), ERR_NONE);
            }
            uint64_t first = c.seekMs < 0 ? 0 : static_cast<uint64_t>(c.seekMs) * kRate / 1000;
            std::string raw = dir_.file("cut.raw");
            std::string cmd = "sox " + path + " -t raw -e signed -b 16 -L " + raw + " trim " + std::to_string(first) +
                              "s " + std::to_string(c.frames) + "s";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
            std::vector<uint8_t> cut = soundtest::readFile(raw);
            ASSERT_EQ(cut.size(), c.frames * 4);
            auto [left, right] = render(c.frames);
            size_t mismatches = 0;
            for (size_t f = 0; f < c.frames; ++f) {
                auto at = [&](size_t i) { return static_cast<int16_t>(cut[i] | cut[i + 1] << 8); };
                mismatches += left[f] != at(4 * f) || right[f] != at(4 * f + 2);
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST_F(MusicStreamTest, LoopingRewindsTheSource) {
    struct Case {
        size_t frames;
        int64_t times;
    };
    // Longer than one stream buffer, so runs meet inside a buffer; and so
    // short that one buffer holds many runs.
    for (Case c : {Case{30001, 2}, Case{100, 7}}) {
        SCOPED_TRACE(c.frames);
        std::vector<uint8_t> data = noise(c.frames, 3);
        std::string path = dir_.file("runs.wav");
        soundtest::writeFile(path, soundtest::waveFile(1, 8, kRate, data));
        Music m;
        ASSERT_EQ(open(path, m), ERR_NONE);
        ASSERT_EQ(playMusic(m, c.times, 64), ERR_NONE);
        std::vector<int16_t> once = expected8(data, 0, data.size()), want;
        for (int64_t i = 0; i < c.times; ++i) want.insert(want.end(), once.begin(), once.end());
        want.resize(want.size() + 1000, 0);
        EXPECT_EQ(render(want.size()).first, want);
        EXPECT_FALSE(musicIsPlaying(m));
        EXPECT_EQ(musicEnds(), 1);
    }
    std::vector<uint8_t> data = noise(30001, 3);
    std::string path = dir_.file("loop.wav");
    soundtest::writeFile(path, soundtest::waveFile(1, 8, kRate, data));
    Music m;
    ASSERT_EQ(open(path, m), ERR_NONE);

    // Seeking keeps the runs already played: the second run's seek plays
    // that run to its end, not a third.
    ASSERT_EQ(playMusic(m, 2, 64), ERR_NONE);
    render(data.size() + 100);
    ASSERT_EQ(seekMusic(m, 4000), ERR_NONE);
    size_t rest = data.size() - 4 * kRate;
    auto left = render(rest + 1000).first;
    std::vector<int16_t> tail = expected8(data, 4 * kRate, rest);
    tail.resize(rest + 1000, 0);
    EXPECT_EQ(left, tail);
    EXPECT_EQ(musicEnds(), 1);

    // A seek to the very end of a run that is not the last goes on with the
    // next: 5000 ms is just past the last frame of 30000.
    data.resize(30000);
    soundtest::writeFile(path, soundtest::waveFile(1, 8, kRate, data));
    Music even;
    ASSERT_EQ(open(path, even), ERR_NONE);
    ASSERT_EQ(playMusic(even, 2, 64), ERR_NONE);
    ASSERT_EQ(seekMusic(even, even.durationMs()), ERR_NONE);
    std::vector<int16_t> second = expected8(data, 0, data.size());
    second.resize(data.size() + 1000, 0);
    EXPECT_EQ(render(second.size()).first, second);
    EXPECT_EQ(musicEnds(), 1);
}

// A header that claims more data than the file has, and a file that
// shrinks while it plays: the music plays what there is and ends, even when
// it was to loop forever.
TEST_F(MusicStreamTest, FilesThatEndEarlyEndTheMusicCleanly) {
    std::vector<uint8_t> data = noise(60 * kRate, 5);
    std::string lying = dir_.file("lying.wav");
    soundtest::writeFile(lying, soundtest::waveFile(1, 8, kRate, data, 100 * kRate));
    Music m;
    ASSERT_EQ(open(lying, m), ERR_NONE);
    EXPECT_EQ(m.durationMs(), 60000);
    EXPECT_EQ(seekMusic(m, 61000), ERR_SEEKRANGE);

    std::string shrinking = dir_.file("shrinking.wav");
    std::vector<uint8_t> file = soundtest::waveFile(1, 8, kRate, data);
    soundtest::writeFile(shrinking, file);
    Music cut;
    ASSERT_EQ(open(shrinking, cut), ERR_NONE);
    ASSERT_EQ(playMusic(cut, 0, 64), ERR_NONE);
    auto start = render(kRate).first;
    const size_t kept = 20 * kRate;
    std::filesystem::resize_file(shrinking, file.size() - data.size() + kept);
    auto rest = render(30 * kRate).first;
    start.insert(start.end(), rest.begin(), rest.end());
    std::vector<int16_t> want = expected8(data, 0, kept);
    want.resize(start.size(), 0);
    EXPECT_EQ(start, want);
    EXPECT_FALSE(musicIsPlaying(cut));
    EXPECT_EQ(musicEnds(), 1);
}

// Every layout streams the same values the whole-file readers load, across
// stream buffer boundaries; 8SVX and 16SV stereo come as all left values,
// then all right.
TEST_F(MusicStreamTest, LayoutsStreamAsTheyLoad) {
    const size_t frames = 20000;
    std::vector<uint8_t> l = noise(2 * frames, 11), r = noise(2 * frames, 12);
    std::vector<uint8_t> interleaved8, interleaved16, planar8(l.begin(), l.begin() + frames), planar16(l);
    planar8.insert(planar8.end(), r.begin(), r.begin() + frames);
    planar16.insert(planar16.end(), r.begin(), r.end());
    for (size_t f = 0; f < frames; ++f) {
        interleaved8.insert(interleaved8.end(), {l[f], r[f]});
        interleaved16.insert(interleaved16.end(), {l[2 * f], l[2 * f + 1], r[2 * f], r[2 * f + 1]});
    }
    std::vector<uint8_t> mono16(l.begin(), l.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* format;
    };
    const Case cases[] = {
        {"8SVX mono", soundtest::svxFile(false, false, kRate, planar8), "IFF 8SVX"},
        {"8SVX stereo", soundtest::svxFile(false, true, kRate, planar8), "IFF 8SVX"},
        {"16SV mono", soundtest::svxFile(true, false, kRate, mono16), "IFF 16SV"},
        {"16SV stereo", soundtest::svxFile(true, true, kRate, planar16), "IFF 16SV"},
        {"WAVE 8-bit stereo", soundtest::waveFile(2, 8, kRate, interleaved8), "RIFF WAVE"},
        {"WAVE 16-bit stereo", soundtest::waveFile(2, 16, kRate, interleaved16), "RIFF WAVE"},
        {"WAVE with an 18-byte fmt: the decoder", soundtest::waveFile(2, 16, kRate, interleaved16, -1, {}, 18), "WAV (Microsoft)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inside a bigger file, as an applet's linked file is.
        std::string container = dir_.file("container");
        std::vector<uint8_t> bytes(333, 0xEE);
        bytes.insert(bytes.end(), c.file.begin(), c.file.end());
        bytes.resize(bytes.size() + 77, 0xEE);
        soundtest::writeFile(container, bytes);
        std::string name = io::makeChunkName(333, c.file.size(), "music", container);

        Sample whole;
        io::StreamPtr s(io::openStream(name, io::StreamMode::Read));
        ASSERT_EQ(readSampleFile(s.get(), whole), ERR_NONE);
        Music m;
        ASSERT_EQ(open(name, m), ERR_NONE);
        EXPECT_STREQ(m.formatName(), c.format);
        EXPECT_EQ(m.sampleFormat(), whole.format);
        ASSERT_EQ(playMusic(m, 1, 64), ERR_NONE);
        auto [left, right] = render(whole.frames() + 10);
        size_t mismatches = 0;
        int last = channelsOf(whole.format) - 1;
        for (uint64_t f = 0; f < whole.frames() + 10; ++f) {
            bool have = f < whole.frames();
            mismatches += left[f] != (have ? widenTo24(whole, f, 0) >> 8 : 0);
            mismatches += right[f] != (have ? widenTo24(whole, f, last) >> 8 : 0);
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_EQ(musicEnds(), 1);
    }
}

// The streaming thread feeds a reader that drains as the audio thread does;
// underruns may insert silence but never lose, repeat or garble data.
TEST(StreamedMusicThread, HandsEveryFrameOverInOrder) {
    std::vector<uint8_t> data = noise(100000, 9);
    std::vector<uint8_t> file = soundtest::waveFile(1, 8, kRate, data);
    io::StreamPtr s(io::openMemoryStream(file.data(), file.size()));
    PcmFileLayout layout;
    ASSERT_EQ(readPcmLayout(s.get(), SampleFileKind::Wave, layout), ERR_NONE);
    std::unique_ptr<MusicSource> source = openPcmFileSource(std::move(s), layout);
    std::vector<int16_t> want = expected8(data, 0, data.size());
    StreamedMusic stream(*source, 0, 3, 0, false);
    ASSERT_EQ(stream.start(), ERR_NONE);
    std::vector<int16_t> got;
    int16_t block[1024 * 2];
    for (;;) {
        int n = stream.read(block, 1024);
        if (n == 0) break;
        for (int f = 0; f < n; ++f)
            if (block[2 * f] != 0) got.push_back(block[2 * f]);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(got.size(), 3 * want.size());
    for (int run = 0; run < 3; ++run)
        EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin() + static_cast<ptrdiff_t>(run * want.size()))) << run;
    EXPECT_EQ(stream.runsDone(), 3);
}

}  // namespace
}  // namespace audio
