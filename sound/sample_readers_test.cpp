// Sample readers and the WAVE writer: hand-made and sox-made files, lying
// headers, and saved files checked with soxi.
#include <gtest/gtest.h>

#include "base/error_codes.h"
#include "base/memory_budget.h"
#include "sound/sample_readers.h"
#include "sound/testing/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace audio {
namespace {

using soundtest::Bytes;

// Builds sample files in memory or with sox, reads them through readSampleFile and compares
// format, pitch and values with the expected ones; the writer tests then save samples with
// writeWave and examine the file. readBytes wraps a byte vector in a memory stream, and values
// flattens the sample so that a table row can compare whole vectors. The memory tests look at
// counters and a budget shared by the whole program, so buffers must be gone before the counters
// are checked and the budget has to be put back.
int32_t readBytes(const std::vector<uint8_t>& bytes, Sample& out) {
    io::StreamPtr s(io::openMemoryStream(bytes.data(), bytes.size()));
    return readSampleFile(s.get(), out);
}

// Walks frames times channels values in stored order, so stereo comes out left, right, left,
// right: {1, -3, 2, -2} is two frames.
std::vector<int32_t> values(const Sample& s) {
    std::vector<int32_t> v;
    for (uint64_t i = 0; i < s.frames() * static_cast<uint64_t>(channelsOf(s.format)); ++i) v.push_back(valueAt(s, i));
    return v;
}

// One row of the table. Format, pitch and values count only when error is ERR_NONE, so refused
// files leave them 0 and empty.
struct ReadCase {
    const char* name;
    std::vector<uint8_t> file;
    int32_t error;
    int32_t format;
    int32_t pitch;
    std::vector<int32_t> values;
};

TEST(SampleReaders, ReadsLayoutsAndRefusesLyingHeaders) {
    // The chunk declares 3 bytes but takes up 4. A reader that skips only 3 would look for the
    // data chunk's header one byte too early.
    std::vector<uint8_t> oddChunk = Bytes().str("LIST").le32(3).u8(1).u8(2).u8(3).u8(0).b;  // with its pad byte
    std::vector<uint8_t> svxOdd = Bytes().str("ANNO").be32(3).str("abc").u8(0).b;
    // Expected values are signed whatever the file stores. An unsigned WAVE byte loses 128, so
    // 0x80, 0xFF and 0x00 become 0, 127 and -128, while an 8SVX byte is signed already and 0xFF is
    // -1.
    const ReadCase cases[] = {
        {"8-bit WAVE is unsigned", soundtest::waveFile(1, 8, 11025, {0x80, 0xFF, 0x00}), ERR_NONE, FMT_S8_MONO, 11025, {0, 127, -128}},
        {"16-bit stereo WAVE", soundtest::waveFile(2, 16, 22050, {0x01, 0x00, 0xFF, 0xFF}), ERR_NONE, FMT_S16_STEREO, 22050, {1, -1}},
        {"odd chunk before data has a pad byte", soundtest::waveFile(1, 8, 8000, {0x81}, -1, oddChunk), ERR_NONE, FMT_S8_MONO, 8000, {1}},
        {"piped WAVE: data size 0xFFFFFFFF", soundtest::waveFile(1, 16, 8000, {0x10, 0x00, 0x20, 0x00}, 0xFFFFFFFF), ERR_NONE, FMT_S16_MONO, 8000, {16, 32}},
        {"data size past the end is cut to the file", soundtest::waveFile(1, 8, 8000, {0x90}, 1000), ERR_NONE, FMT_S8_MONO, 8000, {16}},
        {"fmt of 18 bytes goes to the decoder", soundtest::waveFile(1, 8, 8000, {0x80, 0x7F}, -1, {}, 18), ERR_NONE, FMT_S8_MONO, 8000, {0, -1}},
        {"24-bit WAVE", soundtest::waveFile(1, 24, 8000, {0, 0, 0}), ERR_8OR16BITONLY, 0, 0, {}},
        {"six channels", soundtest::waveFile(6, 16, 8000, {}), ERR_OPENSOUND2, 0, 0, {}},
        {"rate 0", soundtest::waveFile(1, 8, 0, {0x80}), ERR_OPENSOUND2, 0, 0, {}},
        {"no data chunk", Bytes().str("RIFF").le32(4).str("WAVE").b, ERR_OPENSOUND2, 0, 0, {}},
        {"chunk size past the end", Bytes().str("RIFF").le32(4).str("WAVE").str("junk").le32(0x7FFFFFF0).b, ERR_OPENSOUND2, 0, 0, {}},
        {"8SVX mono", soundtest::svxFile(false, false, 8363, {0x01, 0xFF}), ERR_NONE, FMT_S8_MONO, 8363, {1, -1}},
        {"8SVX stereo is interleaved", soundtest::svxFile(false, true, 8000, {1, 2, 3, 0xFD, 0xFE, 0xFF}), ERR_NONE, FMT_S8_STEREO, 8000, {1, -3, 2, -2, 3, -1}},
        {"16SV is big-endian", soundtest::svxFile(true, false, 16000, {0x01, 0x02, 0xFF, 0xFE}), ERR_NONE, FMT_S16_MONO, 16000, {0x102, -2}},
        {"16SV stereo", soundtest::svxFile(true, true, 16000, {0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFE}), ERR_NONE, FMT_S16_STEREO, 16000, {1, -1, 2, -2}},
        {"8SVX odd chunk is padded", soundtest::svxFile(false, false, 8000, {5}, svxOdd), ERR_NONE, FMT_S8_MONO, 8000, {5}},
        {"BODY past the end: the decoder reads what is there", [] { auto f = soundtest::svxFile(false, false, 8000, {1, 2}); f[f.size() - 3] = 0x7F; return f; }(), ERR_NONE, FMT_S8_MONO, 8000, {1, 2}},
        {"VHDR not 20 bytes: not ours, the decoder's", [] { auto f = soundtest::svxFile(false, false, 8000, {1}); f[19] = 21; return f; }(), ERR_NONE, FMT_S8_MONO, 8000, {1}},
        {"compressed 8SVX", [] { auto f = soundtest::svxFile(false, false, 8000, {1}); f[20 + 15] = 1; return f; }(), ERR_OPENSOUND2, 0, 0, {}},
        {"not a sample", Bytes().str("hello, this is text").b, ERR_OPENSOUND2, 0, 0, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sample for each row, so that a refused file cannot pass or fail on what an earlier
        // row left behind.
        Sample s;
        ASSERT_EQ(readBytes(c.file, s), c.error);
        if (c.error) continue;
        EXPECT_EQ(s.format, c.format);
        EXPECT_EQ(s.pitch, c.pitch);
        EXPECT_EQ(values(s), c.values);
    }
}

TEST(SampleReaders, HugeHeaderSizesGiveOnlyWhatTheFileHolds) {
    // A stereo 16SV body that claims 4 GB in a tiny file: our reader refuses
    // it, the decoder reads the frame that is there.
    auto f = soundtest::svxFile(true, true, 8000, {1, 2, 3, 4});
    // The 4 body bytes end the file, so the body's length is the 4 bytes before them, from size -
    // 8 to size - 5. Setting them all to 0xFF claims 4294967295 bytes.
    for (int i = 0; i < 4; ++i) f[f.size() - 8 + i] = 0xFF;
    {
        // The inner scope destroys the sample before the count of PCM bytes is checked below.
        Sample s;
        ASSERT_EQ(readBytes(f, s), ERR_NONE);
        // One stereo 16-bit frame is 2 * 2 = 4 bytes, all that the body holds.
        EXPECT_LE(s.pcm.size(), 4u);
    }
    EXPECT_EQ(pcmBytesInUse(), 0u);
}

TEST(SampleMemory, DrawsOnThePlayerBudget) {
    uint64_t budget = base::memoryBudget();
    // The limit is set relative to what is already in use, so exactly 1000 bytes are free however
    // much the program holds at this point.
    base::setMemoryBudget(base::memoryInUse() + 1000);
    PcmBuffer big, small;
    EXPECT_EQ(big.allocate(2000), ERR_MEM);
    EXPECT_EQ(pcmBytesInUse(), 0u);
    ASSERT_EQ(small.allocate(800), ERR_NONE);
    EXPECT_EQ(small.allocate(1200), ERR_MEM) << "the old contents stay charged";
    small.release();
    // A request for exactly the free amount must succeed. It also shows that release gave the 800
    // bytes back, since 800 + 1000 would be over the limit.
    EXPECT_EQ(big.allocate(1000), ERR_NONE);
    big.release();
    // The budget is global, so later tests would run with the small one if it were not restored.
    base::setMemoryBudget(budget);
}

TEST(WaveWriter, PadsToFourBytesAndWritesUnsigned8Bit) {
    testsupport::TempDir dir;
    Sample s;
    // 13 one-byte values are not a multiple of 4, so the writer has to add 3 bytes of padding.
    ASSERT_EQ(sampleFromValues(s, FMT_S8_MONO, std::vector<double>(13, 0.0), 0), ERR_NONE);
    s.pitch = 8000;
    std::string path = dir.file("13.wav");
    {
        // The stream closes at the end of this scope, before the file is read back.
        io::StreamPtr out(io::openStream(path, io::StreamMode::Write));
        ASSERT_EQ(writeWave(out.get(), s), ERR_NONE);
    }
    auto bytes = soundtest::readFile(path);
    // A 44-byte header and 13 data bytes rounded up to 16 make 60. The RIFF size leaves out the
    // first 8 bytes, which gives the 52 below.
    ASSERT_EQ(bytes.size(), 44u + 16u);
    EXPECT_EQ(bytes[4], 52);  // RIFF size: padded data + 36
    EXPECT_EQ(bytes[40], 13);  // data size: the real one
    // Silence is 0 in the sample but 0x80 in an 8-bit WAVE, because the writer adds 128.
    for (size_t i = 44; i < 57; ++i) EXPECT_EQ(bytes[i], 0x80) << i;
    // The padding is plain zero, not silence; it lies outside the declared data size of 13.
    for (size_t i = 57; i < 60; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

// Files made by sox read back with sox's values; what we save, soxi reads.
TEST(WaveWriter, RoundTripsThroughSox) {
    if (!soundtest::haveTool("sox") || !soundtest::haveTool("soxi")) GTEST_SKIP() << "sox not installed";
    testsupport::TempDir dir;
    struct Made {
        const char* args;  // sox output options
        const char* file;
        int32_t format;
    };
    // The two 8-bit rows store unsigned and signed bytes, yet both must read as FMT_S8_MONO.
    const Made made[] = {
        {"-r 22050 -c 1 -b 8 -e unsigned-integer", "m8.wav", FMT_S8_MONO},
        {"-r 44100 -c 2 -b 16 -e signed-integer", "s16.wav", FMT_S16_STEREO},
        {"-r 8000 -c 1 -b 8 -e signed-integer", "m8.8svx", FMT_S8_MONO},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        std::string in = dir.file(m.file);
        ASSERT_EQ(std::system(("sox -n " + std::string(m.args) + " " + in + " synth 0.25 sine 440 gain -3 2>/dev/null").c_str()), 0);
        io::StreamPtr s(io::openStream(in, io::StreamMode::Read));
        Sample sample;
        ASSERT_EQ(readSampleFile(s.get(), sample), ERR_NONE);
        EXPECT_EQ(sample.format, m.format);
        // The text from soxi ends with a line break, so it is cut to the length of our number
        // before comparing.
        EXPECT_EQ(std::to_string(sample.frames()), soundtest::runTool("soxi -s " + in).substr(0, std::to_string(sample.frames()).size()));
        std::string saved = dir.file(std::string("saved_") + m.file + ".wav");
        {
            // Closed before soxi and sox open the saved file by its path.
            io::StreamPtr out(io::openStream(saved, io::StreamMode::Write));
            ASSERT_EQ(writeWave(out.get(), sample), ERR_NONE);
        }
        EXPECT_EQ(std::stoi(soundtest::runTool("soxi -r " + saved)), sample.pitch);
        EXPECT_EQ(std::stoi(soundtest::runTool("soxi -c " + saved)), channelsOf(sample.format));
        EXPECT_EQ(std::stoi(soundtest::runTool("soxi -b " + saved)), bytesPerValue(sample.format) * 8);
        // The same samples: the difference of the two files is silence.
        std::string diff = soundtest::runTool("sox -m -v 1 " + in + " -v -1 " + saved + " -n stat 2>&1 | grep 'Maximum amplitude'");
        // Volumes 1 and -1 subtract one file from the other, so equal samples give a peak printed
        // as 0.000000. Only that number is searched for, not the label or its spacing.
        EXPECT_NE(diff.find("0.000000"), std::string::npos) << diff;
    }
}

}  // namespace
}  // namespace audio
