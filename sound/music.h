// Music: a streamed source (a Protracker module, or a sample file played as
// music) and the one music that plays at a time. Nothing here knows the VM.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/stream.h"
#include "sound/music_source.h"
#include "sound/protracker.h"
#include "sound/sample.h"

namespace audio {

enum MusicKind : int32_t {
    MUSIC_8SVX = 1, MUSIC_16SV = 2, MUSIC_WAVE = 3, MUSIC_DECODED = 4, MUSIC_CUSTOM = 6, MUSIC_MODULE = 10
};

struct Music {
    int32_t kind = 0;
    Module module;
    // Sound files: the open file, read block by block while the music plays.
    std::unique_ptr<MusicSource> source;
    int32_t customRate = 0;  // custom music: the rate the script supplies
    int32_t volume = 64;
    int64_t times = 1;
    int32_t format = 0;  // custom music: the layout the script supplies
    std::string decoderName;  // decoded music: the container's name
    // The object's identifier, for notifications and callbacks.
    int32_t id = 0;
    void* handle = nullptr;
    // While it plays: its stream and voice (custom music keeps its stream,
    // the ring the script fills, for its whole life).
    std::unique_ptr<MusicStream> stream;
    int voice = -1;
    bool paused = false;

    Music() = default;
    // Stops it first when it is the playing one.
    ~Music();
    Music(const Music&) = delete;
    Music& operator=(const Music&) = delete;

    const char* formatName() const;
    int64_t durationMs() const;
    // The layout of the music's data (SampleFormat), its rate and bit rate;
    // modules answer for their rendered output.
    int32_t sampleFormat() const;
    int32_t rate() const;
    int64_t bitRate() const;
    // Where the playing music is, in ms (0 when it does not play).
    int64_t positionMs() const;
};

// Opens a file as music: an M.K. module (read whole), else an 8SVX, 16SV or
// WAVE sample file, else whatever the decoder takes; sound files keep the
// stream (it is moved out of `s`) and are streamed from it while they play.
// ERR_UNKNOWNMUSFMT when nothing takes it.
int32_t openMusic(io::StreamPtr& s, Music& out);
bool canOpenAsMusic(io::Stream* s);

// The one playing music (nullptr when none). All of these do nothing while
// sound is off.
Music* playingMusic();
// Stops the playing music first. ERR_NOCHANNEL when no voice is free,
// ERR_MEM when a sound file's stream buffers do not fit.
int32_t playMusic(Music& m, int64_t times, int32_t volume);
void stopMusic(Music& m);
void pauseMusic(Music& m, bool paused);
void setMusicVolume(Music& m, int32_t volume);
// Whether the music is still sounding (its voice has not ended).
bool musicIsPlaying(const Music& m);
// ERR_SEEKRANGE past the end, ERR_SEEKFORMAT for sources that cannot seek.
int32_t seekMusic(Music& m, int64_t ms);
// Row and order position of the playing module, or -1.
int32_t modulePatternPosition();
int32_t moduleSongPosition();
int64_t moduleRunsDone();
// Waits until the playing module starts the row (or order) `target`; ends
// when the music stops or pauses, or after a whole run of the song without it.
void waitForModuleRow(int32_t target);
void waitForModuleOrder(int32_t target);

}  // namespace audio
