// Sound benchmarks: the module player against openmpt123 on a generated
// 3-minute 4-channel module, the eight-voice mixer over 60 s of output, and
// sound files streamed as music against sox decoding the same files.
// Usage: sound_bench WORKDIR [MODULE... | --streaming]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "io/stream.h"
#include "sound/music_streamer.h"
#include "sound/sound_decoder.h"
#include "sound/protracker.h"
#include "sound/voice_mixer.h"
#include "sound/testing/mod_builder.h"
#include "sound/testing/sound_test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures module playback, voice mixing and file streaming in wall-clock seconds and prints them
// as tables. The main function writes a generated song into the work directory, then renders it
// and the modules named on the command line three times each with our player and with openmpt123.
// After that it mixes eight voices and streams files generated with sox. The best run counts on
// both sides. Outside tools are timed through the shell, so their process start is part of the
// figure, as opening and loading the file is part of ours. With --streaming right after the
// directory, only the streaming part runs.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// 24 orders of 64 rows at speed 6 / tempo 125: 184 s. Every channel plays
// notes with arpeggio, vibrato, portamento, volume slides and offsets.
std::vector<uint8_t> makeSong() {
    soundtest::ModBuilder b;
    for (int i = 1; i <= 8; ++i) {
        std::vector<int8_t> wave(static_cast<size_t>(2048 * i));
        // Odd instruments are a plain sine with a period of 64 / i samples; even ones switch
        // between half and full amplitude every 16 samples. The peak of 100 fits a signed byte.
        for (size_t k = 0; k < wave.size(); ++k)
            wave[k] = static_cast<int8_t>(100 * std::sin(k * 2 * M_PI * i / 64.0) * (i % 2 ? 1 : 0.5 + 0.5 * ((k / 16) % 2)));
        b.instrument(i, wave, 48 + i * 2, i % 16, static_cast<uint32_t>(wave.size() / 2), static_cast<uint32_t>(wave.size() / 2));
    }
    std::vector<int> orders;
    // The twelve patterns are played twice.
    for (int o = 0; o < 24; ++o) orders.push_back(o % 12);
    b.order(orders);
    static const int kEffects[][2] = {{0, 0x37}, {4, 0x46}, {1, 0x02}, {0xA, 0x01}, {3, 0x08}, {9, 0x04}, {7, 0x34}, {0, 0}};
    uint32_t seed = 12345;
    for (int p = 0; p < 12; ++p)
        for (int row = 0; row < 64; ++row)
            for (int ch = 0; ch < 4; ++ch) {
                // The seed advances before the skip below, so the sequence moves on for empty
                // cells as well. About a third of the cells stay empty.
                seed = seed * 1103515245 + 12345;
                if ((seed >> 16) % 3 == 0) continue;
                int period = audio::kModPeriods[0][(seed >> 8) % 36];
                const int* fx = kEffects[(seed >> 20) % 8];
                // The instrument number is 1 to 8, matching the eight made above.
                b.cell(p, row, ch, period, 1 + static_cast<int>((seed >> 4) % 8), fx[0], fx[1]);
            }
    return b.bytes();
}


}  // namespace

// Renders the whole song to a 16-bit stereo WAVE file, as openmpt123 --render does.
double renderOurs(const std::string& modPath, const std::string& wavPath, int64_t& frames) {
    // Started before loading, so parsing the module is included.
    auto start = Clock::now();
    io::StreamPtr in(io::openStream(modPath, io::StreamMode::Read));
    audio::Module module;
    if (!in || audio::loadModule(in.get(), module) != 0) {
        std::fprintf(stderr, "cannot load %s\n", modPath.c_str());
        std::exit(1);
    }
    audio::ModulePlayer player(module, 1);
    std::FILE* out = std::fopen(wavPath.c_str(), "wb");
    std::vector<uint8_t> header(44, 0);
    std::fwrite(header.data(), 1, 44, out);
    static int16_t block[4096 * 2];
    frames = 0;
    // The player returns the frames it produced, and zero or less ends the song. A frame is two
    // 16-bit values, hence the item size of 4 in the write.
    for (int n; (n = player.read(block, 4096)) > 0;) {
        std::fwrite(block, 4, static_cast<size_t>(n), out);
        frames += n;
    }
    // Closed before the clock is read, so that flushing the buffered output is counted.
    std::fclose(out);
    return secondsSince(start);
}

// Returns -1 if the command fails. Callers must test for that, or the failure would win as the
// shortest time.
double timeCommand(const std::string& command) {
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return secondsSince(start);
}

// Eight voices of every layout and pitch, looping, mixed for 60 s at 48000 Hz.
double mixVoices(double seconds) {
    static const int32_t kFormats[] = {audio::FMT_S8_MONO, audio::FMT_S16_MONO, audio::FMT_S8_STEREO, audio::FMT_S16_STEREO};
    std::vector<audio::Sample> samples(8);
    audio::VoiceMixer mixer;
    mixer.setOutputRate(48000);
    mixer.setMasterGain(30 * 8192);
    for (int i = 0; i < 8; ++i) {
        audio::Sample& s = samples[static_cast<size_t>(i)];
        // Eight voices over four formats, so each format is mixed twice.
        int32_t format = kFormats[i % 4];
        audio::allocateFrames(s, format, 20000 + 3000 * static_cast<uint64_t>(i));
        // The loop runs over single values, not frames: a stereo sample has two per frame, which
        // take neighbouring points of the same sine.
        for (uint64_t k = 0; k < s.frames() * static_cast<uint64_t>(audio::channelsOf(format)); ++k)
            audio::storeValue(s, k, static_cast<int32_t>((audio::bytesPerValue(format) == 2 ? 20000 : 80) * std::sin(k * 0.01 * (i + 1))));
        s.pitch = 8000 + 5000 * i;
        // With INT64_MAX passes no voice runs out during the measurement, so all eight are mixed
        // to the end.
        audio::VoicePlan plan = audio::planByPasses(s, INT64_MAX);
        plan.pitch = s.pitch;
        plan.volume = 40 + i * 3;
        plan.panning = i * 32;
        mixer.prepare(plan);
    }
    mixer.startPrepared();
    static int16_t block[1024 * 2];
    int64_t total = static_cast<int64_t>(seconds * 48000);
    // Building the samples and preparing the voices is left out of the time.
    auto start = Clock::now();
    int64_t check = 0;
    // Whole blocks only: 60 s is 2880000 frames, which takes 2813 calls and mixes 2880512.
    for (int64_t done = 0; done < total; done += 1024) {
        mixer.render(block, 1024);
        check += block[0];
    }
    double t = secondsSince(start);
    if (check == 42) std::puts("");  // keeps the loop from being optimised away
    return t;
}

// Streams a whole file as music through the double buffers, refilling on
// this thread as an offline pull does; the time and the buffers filled.
double streamFile(const std::string& path, int64_t& buffers) {
    auto start = Clock::now();
    io::StreamPtr in(io::openStream(path, io::StreamMode::Read));
    std::unique_ptr<audio::MusicSource> source;
    audio::PcmFileLayout layout;
    // Plain PCM is tried first. The attempt has moved the read position, so the stream goes back
    // to the start before the decoders get it.
    if (in && audio::readPcmLayout(in.get(), audio::detectSampleFile(in.get()), layout) == 0) {
        source = audio::openPcmFileSource(std::move(in), layout);
    } else if (in && io::seekStream(in.get(), 0, io::SeekOrigin::Begin)) {
        audio::openDecodedSource(std::move(in), source, nullptr);
    }
    if (!source) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    // Declared after the source it plays from, so it is destroyed first.
    audio::StreamedMusic stream(*source, 0, 1, 0, true);
    if (stream.start() != 0) std::exit(1);
    static int16_t block[4096 * 2];
    int64_t frames = 0;
    for (int n; (n = stream.read(block, 4096)) > 0;) frames += n;
    // Rounded up, so a partly filled last buffer counts: 10 frames in buffers of 4 would give 3.
    buffers = (frames + audio::StreamedMusic::kBufferFrames - 1) / audio::StreamedMusic::kBufferFrames;
    return secondsSince(start);
}

void benchStreaming(const std::string& work) {
    // Without sox there are neither input files nor a rival, so the section is left out and the
    // program still succeeds.
    if (std::system("command -v sox > /dev/null") != 0) {
        std::printf("\n(sox not installed: no streaming rows)\n");
        return;
    }
    struct File {
        const char* name;
        const char* soxArgs;
    };
    const File files[] = {
        {"wave16s.wav", "-r 44100 -c 2 -b 16"},
        {"wave8m.wav", "-r 8000 -c 1 -b 8 -e unsigned"},
        {"svx8s.8svx", "-r 22050 -c 2 -b 8"},
        {"flac16s.flac", "-r 44100 -c 2 -b 16"},
    };
    std::printf("\n| 3 minutes of | buffers of %d frames | ours: stream it all (s) | per buffer (ms) | sox to raw (s) | ours / sox |\n"
                "|---|---|---|---|---|---|\n",
                audio::StreamedMusic::kBufferFrames);
    for (const File& f : files) {
        std::string path = work + "/" + f.name;
        std::string make = std::string("sox -n ") + f.soxArgs + " " + path + " synth 180 pinknoise vol 0.5 2> /dev/null";
        // A format that this sox cannot write loses its row, and the others go on.
        if (std::system(make.c_str()) != 0) continue;
        int64_t buffers = 0;
        double best = 1e9, theirs = 1e9;
        for (int run = 0; run < 3; ++run) {
            best = std::min(best, streamFile(path, buffers));
            // The output is converted to 16-bit stereo whatever the input is, and discarded, so no
            // disk write is timed.
            double t = timeCommand("sox " + path + " -t raw -b 16 -e signed -c 2 /dev/null 2> /dev/null");
            if (t >= 0) theirs = std::min(theirs, t);
        }
        std::printf("| %s (%s) | %lld | %.3f | %.3f | %.3f | %.2f |\n", f.name, f.soxArgs, static_cast<long long>(buffers), best,
                    best / static_cast<double>(buffers) * 1000, theirs, best / theirs);
        // Three minutes of 16-bit stereo at 44100 Hz take about 32 MB, so each file goes before
        // the next is made.
        std::remove(path.c_str());
    }
    std::printf("\nOne playing music holds %llu bytes of stream buffers.\n",
                static_cast<unsigned long long>(audio::StreamedMusic::kBufferBytes));
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sound_bench WORKDIR [MODULE...]\n");
        return 2;
    }
    std::string work = argv[1];
    if (argc > 2 && std::string(argv[2]) == "--streaming") {
        benchStreaming(work);
        return 0;
    }
    std::vector<std::string> modules;
    std::string song = work + "/song3min.mod";
    soundtest::writeFile(song, makeSong());
    modules.push_back(song);
    for (int i = 2; i < argc; ++i) modules.push_back(argv[i]);

    std::printf("| module | song length | ours (s) | openmpt123 --render (s) | ours / openmpt123 |\n|---|---|---|---|---|\n");
    for (const std::string& m : modules) {
        int64_t frames = 0;
        double best = 1e9, theirs = 1e9;
        for (int run = 0; run < 3; ++run) {
            best = std::min(best, renderOurs(m, work + "/ours.wav", frames));
            // The rendered file is left beside the module, so the second and third run need
            // --force to overwrite it. The quotes keep a path with spaces in one piece.
            double t = timeCommand("openmpt123 --quiet --render --force --no-float --samplerate 48000 --filter 1 --output-type wav '" + m +
                                   "' > /dev/null 2>&1");
            if (t >= 0) theirs = std::min(theirs, t);
        }
        // Without a slash the search gives npos, and adding 1 wraps to 0, which keeps the whole
        // name.
        std::string name = m.substr(m.find_last_of('/') + 1);
        // The length is right only for output at 48000 frames per second.
        std::printf("| %s | %.1f s | %.3f | %.3f | %.2f |\n", name.c_str(), frames / 48000.0, best, theirs, best / theirs);
    }
    double t = mixVoices(60);
    // 0.6 s of work for 60 s of sound prints as 1 %.
    std::printf("\n| eight voices, 60 s at 48000 Hz | %.3f s CPU | %.3f %% of one core |\n|---|---|---|\n", t, t / 60 * 100);
    benchStreaming(work);
    return 0;
}
