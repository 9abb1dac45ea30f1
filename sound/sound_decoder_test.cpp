// Files the built-in readers refuse, made by sox in other encodings and
// containers, read through the decoder and compared with sox's own decoding.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/error_codes.h"
#include "sound/music.h"
#include "sound/sample_readers.h"
#include "sound/testing/sound_test_support.h"
#include "tests/support/temp_dir.h"

namespace audio {
namespace {

struct Made {
    const char* args;  // sox output options
    const char* file;
    int32_t error;
    int32_t format;
};

TEST(SoundDecoder, ReadsWhatSoxWritesAsSoxDecodesIt) {
    if (!soundtest::haveTool("sox")) GTEST_SKIP() << "sox not installed";
    testsupport::TempDir dir;
    const Made made[] = {
        {"-r 8000 -c 1 -e a-law", "alaw.wav", ERR_NONE, FMT_S16_MONO},
        {"-r 8000 -c 2 -e u-law", "ulaw.wav", ERR_NONE, FMT_S16_STEREO},
        {"-r 22050 -c 1 -e ima-adpcm", "ima.wav", ERR_NONE, FMT_S16_MONO},
        {"-r 22050 -c 2 -e ms-adpcm", "ms.wav", ERR_NONE, FMT_S16_STEREO},
        {"-r 44100 -c 2 -b 16", "pcm.aiff", ERR_NONE, FMT_S16_STEREO},
        {"-r 11025 -c 1 -b 8 -e signed-integer", "pcm8.aiff", ERR_NONE, FMT_S8_MONO},
        {"-r 16000 -c 1 -b 16", "pcm.flac", ERR_NONE, FMT_S16_MONO},
        {"-r 8000 -c 1 -b 16", "pcm.au", ERR_NONE, FMT_S16_MONO},
        // Wider than a sample holds.
        {"-r 48000 -c 1 -b 24", "pcm24.wav", ERR_8OR16BITONLY, 0},
        {"-r 48000 -c 2 -b 32 -e signed-integer", "pcm32.wav", ERR_8OR16BITONLY, 0},
        {"-r 48000 -c 1 -b 32 -e floating-point", "float.wav", ERR_8OR16BITONLY, 0},
        {"-r 44100 -c 2 -b 24", "pcm24.flac", ERR_8OR16BITONLY, 0},
        // More channels than left and right.
        {"-r 8000 -c 4 -b 16", "quad.wav", ERR_OPENSOUND2, 0},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        std::string in = dir.file(m.file);
        ASSERT_EQ(std::system(("sox -n " + std::string(m.args) + " " + in + " synth 0.2 sine 300-2000 gain -2 2>/dev/null").c_str()), 0);
        io::StreamPtr s(io::openStream(in, io::StreamMode::Read));
        Sample sample;
        ASSERT_EQ(readSampleFile(s.get(), sample), m.error);
        if (m.error) continue;
        EXPECT_EQ(sample.format, m.format);
        EXPECT_EQ(sample.pitch, std::stoi(soundtest::runTool("soxi -r " + in)));
        EXPECT_EQ(std::to_string(sample.frames()) + "\n", soundtest::runTool("soxi -s " + in));
        // sox's decoding as 16-bit values; 8-bit data is its high byte.
        std::string raw = dir.file(std::string(m.file) + ".raw");
        ASSERT_EQ(std::system(("sox " + in + " -t raw -e signed-integer -b 16 " + raw).c_str()), 0);
        std::vector<uint8_t> bytes = soundtest::readFile(raw);
        uint64_t values = sample.frames() * static_cast<uint64_t>(channelsOf(sample.format));
        ASSERT_EQ(bytes.size(), 2 * values);
        int shift = bytesPerValue(sample.format) == 1 ? 8 : 0;
        int worst = 0;
        for (uint64_t i = 0; i < values; ++i) {
            int theirs = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8) >> shift;
            worst = std::max(worst, std::abs(valueAt(sample, i) - theirs));
        }
        EXPECT_EQ(worst, 0);
    }
}

TEST(SoundDecoder, OtherFormatsOpenAsMusicWithTheirName) {
    if (!soundtest::haveTool("sox")) GTEST_SKIP() << "sox not installed";
    testsupport::TempDir dir;
    struct Case {
        const char* file;
        const char* name;
    };
    const Case cases[] = {{"tone.mp3", "MPEG Audio"}, {"tone.ogg", "OGG (OGG Container format)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string in = dir.file(c.file);
        if (std::system(("sox -n -r 44100 -c 2 " + in + " synth 1 sine 440 2>/dev/null").c_str()) != 0) {
            ADD_FAILURE() << "sox cannot write " << c.file;
            continue;
        }
        io::StreamPtr s(io::openStream(in, io::StreamMode::Read));
        EXPECT_TRUE(canOpenAsMusic(s.get()));
        Music music;
        ASSERT_EQ(openMusic(s, music), ERR_NONE);
        EXPECT_EQ(music.kind, MUSIC_DECODED);
        EXPECT_STREQ(music.formatName(), c.name);
        EXPECT_EQ(music.sampleFormat(), FMT_S16_STEREO);
        // A lossy codec keeps the length, give or take its padding.
        EXPECT_NEAR(static_cast<double>(music.durationMs()), 1000.0, 60.0);
    }
}

// The decoder's IFF parser jumps back by a chunk length of 2 GB or more read
// as a negative number and parses the same header for ever; such files are
// refused before they reach it, whether they come as a sample or as music.
TEST(SoundDecoder, IffChunksOfTwoGigabytesAreRefusedBeforeTheDecoder) {
    auto be32 = [](std::string& out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
    };
    for (uint32_t annoLength : {0xFFFFFFDCu, 0x80000000u}) {
        SCOPED_TRACE(annoLength);
        std::string file = "FORM";
        be32(file, 0);
        file += "8SVX";
        file += "VHDR";
        be32(file, 20);
        be32(file, 100), be32(file, 0), be32(file, 0);
        file += std::string("\x1f\x40\x01\x00", 4);  // 8000 Hz, one octave, no compression
        be32(file, 0x10000);                         // full volume
        file += "ANNO";
        be32(file, annoLength);
        file += "abcd";
        file += "BODY";
        be32(file, 100);
        file += std::string(100, '\0');
        std::string length;
        be32(length, static_cast<uint32_t>(file.size() - 8));
        file.replace(4, 4, length);

        io::StreamPtr sample(io::openMemoryStream(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        Sample loaded;
        EXPECT_NE(readSampleFile(sample.get(), loaded), ERR_NONE);
        io::StreamPtr music(io::openMemoryStream(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
        Music opened;
        EXPECT_NE(openMusic(music, opened), ERR_NONE);
    }
}

}  // namespace
}  // namespace audio
