// Music sources, and starting, stopping and seeking the one playing music.
#include "sound/music.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/error_codes.h"
#include "sound/sample_readers.h"
#include "sound/sound_decoder.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

Music* gPlaying = nullptr;

ModulePlayer* playingModule() {
    if (!gPlaying || gPlaying->kind != MUSIC_MODULE || !gPlaying->stream) return nullptr;
    return static_cast<ModulePlayer*>(gPlaying->stream.get());
}

std::unique_ptr<MusicStream> makeStream(const Music& m, int64_t runs) {
    if (m.kind == MUSIC_MODULE) return std::make_unique<ModulePlayer>(m.module, runs);
    return std::make_unique<PcmMusicStream>(m.pcm, runs);
}

}  // namespace

int PcmMusicStream::read(int16_t* out, int frames) {
    uint64_t total = sample_.frames();
    int channels = channelsOf(sample_.format);
    int done = 0;
    while (done < frames && total > 0) {
        if (frame_ >= total) {
            if (runs_ > 0 && ++runsDone_ >= runs_) break;
            frame_ = 0;
        }
        out[2 * done] = static_cast<int16_t>(widenTo24(sample_, frame_, 0) >> 8);
        out[2 * done + 1] = static_cast<int16_t>(widenTo24(sample_, frame_, channels - 1) >> 8);
        ++frame_;
        ++done;
    }
    return done;
}

const char* Music::formatName() const {
    switch (kind) {
    case MUSIC_8SVX: return "IFF 8SVX";
    case MUSIC_16SV: return "IFF 16SV";
    case MUSIC_WAVE: return "RIFF WAVE";
    case MUSIC_DECODED: return decoderName.c_str();
    case MUSIC_CUSTOM: return "Custom stream";
    case MUSIC_MODULE: return "Protracker";
    default: return "";
    }
}

int64_t Music::durationMs() const {
    if (kind == MUSIC_MODULE) return moduleDurationMs(module);
    return passMilliseconds(pcm.frames(), pcm.pitch);
}

bool canOpenAsMusic(io::Stream* s) {
    return isProtrackerModule(s) || detectSampleFile(s) != SampleFileKind::Unknown || decoderTakes(s);
}

int32_t openMusic(io::Stream* s, Music& out) {
    if (isProtrackerModule(s)) {
        out.kind = MUSIC_MODULE;
        return loadModule(s, out.module);
    }
    int64_t start = io::streamPosition(s);
    SampleFileKind kind = detectSampleFile(s);
    int32_t err = kind == SampleFileKind::Unknown ? ERR_OPENSOUND2 : readSampleFile(s, out.pcm);
    out.kind = kind == SampleFileKind::Svx8 ? MUSIC_8SVX : kind == SampleFileKind::Sv16 ? MUSIC_16SV : MUSIC_WAVE;
    if (kind == SampleFileKind::Unknown) {
        // Other formats (MPEG audio, FLAC, Ogg ...) come from the decoder.
        if (io::seekStream(s, start, io::SeekOrigin::Begin)) err = decodeSampleFile(s, out.pcm, &out.decoderName);
        out.kind = MUSIC_DECODED;
    }
    return err == ERR_OPENSOUND2 ? ERR_UNKNOWNMUSFMT : err;
}

Music* playingMusic() {
    // Music that ended by itself is no longer the playing one.
    if (gPlaying && !musicIsPlaying(*gPlaying)) stopMusic(*gPlaying);
    return gPlaying;
}

int32_t playMusic(Music& m, int64_t times, int32_t volume) {
    if (gPlaying) stopMusic(*gPlaying);
    if (!outputIsOn()) return ERR_NONE;
    m.times = times;
    m.volume = volume;
    m.paused = false;
    if (m.kind != MUSIC_CUSTOM) m.stream = makeStream(m, times);
    int voice;
    {
        OutputLock lock;
        voice = voiceMixer().startMusic(m.stream.get(), volume, m.id, m.handle);
    }
    if (voice < 0) {
        if (m.kind != MUSIC_CUSTOM) m.stream.reset();
        return ERR_NOCHANNEL;
    }
    m.voice = voice;
    gPlaying = &m;
    return ERR_NONE;
}

void stopMusic(Music& m) {
    if (gPlaying != &m) return;
    {
        OutputLock lock;
        voiceMixer().stopMusic(m.voice);
    }
    if (m.kind != MUSIC_CUSTOM) m.stream.reset();
    m.voice = -1;
    m.paused = false;
    gPlaying = nullptr;
}

void pauseMusic(Music& m, bool paused) {
    if (gPlaying != &m) return;
    OutputLock lock;
    voiceMixer().pauseMusic(m.voice, paused);
    m.paused = paused;
}

void setMusicVolume(Music& m, int32_t volume) {
    m.volume = volume;
    if (gPlaying != &m) return;
    OutputLock lock;
    voiceMixer().setMusicVolume(m.voice, volume);
}

bool musicIsPlaying(const Music& m) {
    if (gPlaying != &m) return false;
    OutputLock lock;
    return voiceMixer().musicActive(m.voice);
}

int32_t seekMusic(Music& m, int64_t ms) {
    if (m.kind == MUSIC_CUSTOM) return ERR_SEEKFORMAT;
    if (ms < 0 || ms > m.durationMs()) return ERR_SEEKRANGE;
    if (gPlaying != &m) return ERR_NONE;
    OutputLock lock;
    if (m.kind == MUSIC_MODULE) {
        // Modules seek by playing the song forward from its start, silently.
        auto* player = static_cast<ModulePlayer*>(m.stream.get());
        player->rewind();
        player->skipFrames(ms * kModRate / 1000);
    } else {
        static_cast<PcmMusicStream*>(m.stream.get())->seekFrame(static_cast<uint64_t>(ms) * static_cast<uint64_t>(m.pcm.pitch) / 1000);
    }
    return ERR_NONE;
}

int32_t modulePatternPosition() {
    ModulePlayer* p = playingModule();
    return p ? p->row() : -1;
}

int32_t moduleSongPosition() {
    ModulePlayer* p = playingModule();
    return p ? p->order() : -1;
}

int64_t moduleRunsDone() {
    ModulePlayer* p = playingModule();
    return p ? p->runsDone() : -1;
}

namespace {

void waitFor(bool (*seen)(ModulePlayer&, int32_t), int32_t target) {
    playingMusic();
    ModulePlayer* p = playingModule();
    if (!p) return;
    Music* m = gPlaying;
    p->forgetSeen();
    int64_t startRun = p->runsDone();
    while (musicIsPlaying(*m) && !m->paused && !seen(*p, target) && p->runsDone() < startRun + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void waitForModuleRow(int32_t target) {
    waitFor([](ModulePlayer& p, int32_t t) { return p.rowSeen(t); }, target);
}

void waitForModuleOrder(int32_t target) {
    waitFor([](ModulePlayer& p, int32_t t) { return p.orderSeen(t); }, target);
}

}  // namespace audio
