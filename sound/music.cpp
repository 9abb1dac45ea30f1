// Music sources, and starting, stopping and seeking the one playing music.
#include "sound/music.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "base/error_codes.h"
#include "sound/music_streamer.h"
#include "sound/sample_readers.h"
#include "sound/sound_decoder.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Opens music files and controls the one music that plays. gPlaying points to that music without
// owning it, and is set only after a voice has taken its stream. Starting goes through playMusic,
// makeStream and startVoice; a seek in a sound file repeats the last two after stopMusic. Custom
// music brings its own stream and skips makeStream. Calls into the voice mixer are made under
// OutputLock, because the audio thread works with the same voices. Music that ended by itself
// stays in gPlaying until something stops it, as playingMusic does.
Music* gPlaying = nullptr;

ModulePlayer* playingModule() {
    if (!gPlaying || gPlaying->kind != MUSIC_MODULE || !gPlaying->stream) return nullptr;
    return static_cast<ModulePlayer*>(gPlaying->stream.get());
}

// A new stream for the music from `frame` of its source (modules: from the
// start). ERR_MEM when a sound file's buffers do not fit.
int32_t makeStream(Music& m, uint64_t frame, int64_t runs, int64_t runsDone) {
    if (m.kind == MUSIC_MODULE) {
        m.stream = std::make_unique<ModulePlayer>(m.module, runs);
        return ERR_NONE;
    }
    auto stream = std::make_unique<StreamedMusic>(*m.source, frame, runs, runsDone, outputPullsOffline());
    if (int32_t err = stream->start()) return err;
    m.stream = std::move(stream);
    return ERR_NONE;
}

// Puts the music's stream on a free voice.
int32_t startVoice(Music& m) {
    int voice;
    {
        // One lock covers both calls, so music that is restarted while paused gives no sound
        // before the pause takes effect.
        OutputLock lock;
        voice = voiceMixer().startMusic(m.stream.get(), m.volume, m.id, m.handle);
        if (voice >= 0 && m.paused) voiceMixer().pauseMusic(voice, true);
    }
    if (voice < 0) {
        if (m.kind != MUSIC_CUSTOM) m.stream.reset();
        return ERR_NOCHANNEL;
    }
    m.voice = voice;
    gPlaying = &m;
    return ERR_NONE;
}

}  // namespace

// The body runs before the members are destroyed, so the voice lets go of the stream while it
// still exists.
Music::~Music() { stopMusic(*this); }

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
    return source ? passMilliseconds(source->frames(), source->rate()) : 0;
}

int32_t Music::sampleFormat() const {
    if (kind == MUSIC_MODULE) return FMT_S16_STEREO;
    if (kind == MUSIC_CUSTOM) return format;
    return source ? source->format() : FMT_S8_MONO;
}

int32_t Music::rate() const {
    if (kind == MUSIC_MODULE) return kModRate;
    if (kind == MUSIC_CUSTOM) return customRate;
    return source ? source->rate() : 0;
}

int64_t Music::bitRate() const {
    if (source) return source->bitRate();
    return static_cast<int64_t>(rate()) * bytesPerFrame(sampleFormat()) * 8;
}

int64_t Music::positionMs() const {
    // The rate test protects the division below. Custom music keeps frame 0 and so reports 0 even
    // while it plays.
    if (gPlaying != this || !stream || rate() <= 0) return 0;
    uint64_t frame = 0;
    if (kind == MUSIC_MODULE) {
        OutputLock lock;  // the player's counters belong to the audio thread
        frame = static_cast<uint64_t>(static_cast<const ModulePlayer*>(stream.get())->framesDone());
    } else if (kind != MUSIC_CUSTOM) {
        frame = static_cast<const StreamedMusic*>(stream.get())->positionFrame();
    }
    return static_cast<int64_t>(frame * 1000 / static_cast<uint64_t>(rate()));
}

bool canOpenAsMusic(io::Stream* s) {
    return isProtrackerModule(s) || detectSampleFile(s) != SampleFileKind::Unknown || decoderTakes(s);
}

// `kind` is set before the loading, so after an error `out` may be partly filled. `s` is moved
// away only on the sound-file paths; a module leaves it with the caller.
int32_t openMusic(io::StreamPtr& s, Music& out) {
    if (isProtrackerModule(s.get())) {
        out.kind = MUSIC_MODULE;
        return loadModule(s.get(), out.module);
    }
    // Probing moves the position, and the decoder has to begin where the file began.
    int64_t start = io::streamPosition(s.get());
    SampleFileKind kind = detectSampleFile(s.get());
    PcmFileLayout layout;
    int32_t err = readPcmLayout(s.get(), kind, layout);
    if (err == ERR_NONE) {
        out.kind = kind == SampleFileKind::Svx8 ? MUSIC_8SVX : kind == SampleFileKind::Sv16 ? MUSIC_16SV : MUSIC_WAVE;
        out.source = openPcmFileSource(std::move(s), layout);
        return out.source ? ERR_NONE : ERR_MEM;
    }
    // What the built-in readers do not take (MPEG audio, FLAC, Ogg, other
    // WAVE encodings ...) comes from the decoder.
    if (!io::seekStream(s.get(), start, io::SeekOrigin::Begin)) return ERR_UNKNOWNMUSFMT;
    out.kind = MUSIC_DECODED;
    int32_t decoded = openDecodedSource(std::move(s), out.source, &out.decoderName);
    // ERR_OPENSOUND2 becomes the unknown-format error, unless readPcmLayout had already reported
    // ERR_8OR16BITONLY, which says more. Other decoder errors pass through.
    if (decoded == ERR_OPENSOUND2) return err == ERR_8OR16BITONLY ? err : ERR_UNKNOWNMUSFMT;
    return decoded;
}

Music* playingMusic() {
    // Music that ended by itself is no longer the playing one.
    if (gPlaying && !musicIsPlaying(*gPlaying)) stopMusic(*gPlaying);
    return gPlaying;
}

int32_t playMusic(Music& m, int64_t times, int32_t volume) {
    // Applies to m itself too, whose old voice is given up before it gets a new one. With the
    // output off the call still succeeds, but m keeps its old settings.
    if (gPlaying) stopMusic(*gPlaying);
    if (!outputIsOn()) return ERR_NONE;
    m.times = times;
    m.volume = volume;
    m.paused = false;
    if (m.kind != MUSIC_CUSTOM)
        if (int32_t err = makeStream(m, 0, times, 0)) return err;
    return startVoice(m);
}

void stopMusic(Music& m) {
    if (gPlaying != &m) return;
    {
        // The voice must drop the stream before reset destroys it. The lock ends with this block,
        // so the audio thread is not kept waiting while the stream is taken down.
        OutputLock lock;
        voiceMixer().stopMusic(m.voice);
    }
    // A sound file's streaming thread ends here, before its source may go.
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
    // Stored even when m is not playing; startVoice reads it again after a seek.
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
    if (m.kind == MUSIC_CUSTOM || (m.source && !m.source->seekable())) return ERR_SEEKFORMAT;
    // The end itself is allowed. A valid seek in music that is not playing succeeds and changes
    // nothing.
    if (ms < 0 || ms > m.durationMs()) return ERR_SEEKRANGE;
    if (gPlaying != &m) return ERR_NONE;
    if (m.kind == MUSIC_MODULE) {
        // Modules seek by playing the song forward from its start, silently.
        OutputLock lock;
        auto* player = static_cast<ModulePlayer*>(m.stream.get());
        player->rewind();
        player->skipFrames(ms * kModRate / 1000);
        return ERR_NONE;
    }
    // A sound file restarts its stream at the frame: the old stream stops
    // reading the source before the new one starts.
    int64_t runsDone = static_cast<StreamedMusic*>(m.stream.get())->runsDone();
    // stopMusic clears the flag, so it is saved and put back for startVoice, which then pauses the
    // new voice.
    bool paused = m.paused;
    stopMusic(m);
    m.paused = paused;
    // At 22050 Hz, 1500 ms gives frame 33075. If the restart below fails, the music stays stopped.
    uint64_t frame = static_cast<uint64_t>(ms) * static_cast<uint64_t>(m.rate()) / 1000;
    if (int32_t err = makeStream(m, frame, m.times, runsDone)) return err;
    return startVoice(m);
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
    // Called for its side effect: it stops music that has ended, so playingModule does not return
    // it.
    playingMusic();
    ModulePlayer* p = playingModule();
    if (!p) return;
    Music* m = gPlaying;
    // Rows and orders seen before the call must not end the wait at once.
    p->forgetSeen();
    int64_t startRun = p->runsDone();
    // The wait may begin in mid-song, so the next increase of runsDone can end a partial run; the
    // second one proves that a whole run went by. Starting at run 0, it gives up when the count
    // reaches 2.
    while (musicIsPlaying(*m) && !m->paused && !seen(*p, target) && p->runsDone() < startRun + 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void waitForModuleRow(int32_t target) {
    // A lambda without captures converts to the plain function pointer that waitFor takes, so the
    // target is passed separately.
    waitFor([](ModulePlayer& p, int32_t t) { return p.rowSeen(t); }, target);
}

void waitForModuleOrder(int32_t target) {
    waitFor([](ModulePlayer& p, int32_t t) { return p.orderSeen(t); }, target);
}

}  // namespace audio
