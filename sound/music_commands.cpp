// Music commands: OpenMusic, PlayMusic, Pause/Resume/StopMusic, CloseMusic,
// IsMusic, IsMusicPlaying, SeekMusic, SetMusicVolume, PlaySubsong, the
// module positions and their waits, CreateMusic and FillMusicBuffer.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "base/error_codes.h"
#include "framework/args.h"
#include "framework/error_report.h"
#include "io/virtual_names.h"
#include "sound/custom_music.h"
#include "sound/sound_handlers.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// The music a Pause/Resume/Stop command means: its argument, which must be
// the playing one, or the playing music when there is none.
int32_t targetMusic(VmState* L, Music*& out) {
    // Success with out left null is a valid result: it means the output is off, so the three
    // commands that call this test m before using it and otherwise do nothing.
    fw::checkArgCount(L, 0, 1);
    out = nullptr;
    // An argument of type 0 counts as not given, so the command then means the playing music.
    if (fw::hasArg(L, 1) && vm::vmType(L, 1) != 0) {
        int32_t err = 0;
        MusicObject* mo = findMusic(L, 1, err);
        if (!mo) return err;
        // Tested after findMusic, so an unknown music is still an error while the output is off.
        if (!outputIsOn()) return ERR_NONE;
        if (playingMusic() != &mo->music) {
            fw::setErrorNumber(mo->header.id);
            return ERR_MUSNOTPLYNG;
        }
        out = &mo->music;
        return ERR_NONE;
    }
    if (!outputIsOn()) return ERR_NONE;
    out = playingMusic();
    return out ? ERR_NONE : ERR_MUSNOTPLYNG2;
}

}  // namespace

int cmdOpenMusic(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    std::string name = io::resolveLinkedName(fw::checkString(L, 2));
    // The result is not looked at: a failure here does not stop the music from being opened.
    ensureOutput();
    io::StreamPtr in(io::openStream(name, io::StreamMode::Read));
    if (!in) {
        fw::setErrorText(io::displayNameOf(name));
        return ERR_READFILE;
    }
    // The non-throwing new turns lack of memory into ERR_MEM. The unique_ptr frees the record if
    // openMusic fails; after that, ownership moves to storeNewMusic.
    std::unique_ptr<MusicObject> record(new (std::nothrow) MusicObject);
    if (!record) return ERR_MEM;
    if (int32_t err = openMusic(in, record->music)) return err;
    int results = 0;
    if (int32_t err = storeNewMusic(L, id, std::move(record), results)) return err;
    return results;
}

int cmdPlayMusic(VmState* L) {
    fw::checkArgCount(L, 1, 2);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    int64_t times = 1;
    int32_t volume = mo->music.volume;
    // The second argument is either a table with the fields volume and times or a plain number of
    // times. What is not given keeps its default: one run, at the music's own volume.
    if (fw::hasArg(L, 2) && vm::vmType(L, 2) == 5) {
        double v;
        // Clamped while still a double, so that the cast cannot overflow: 100 becomes 64 and -5
        // becomes 0.
        if (fw::getNumberOrPercentField(L, 2, "volume", 64, false, v)) volume = static_cast<int32_t>(std::clamp(v, 0.0, 64.0));
        if (fw::getNumberField(L, 2, "times", v)) times = static_cast<int64_t>(std::clamp(v, 0.0, 9e15));
    } else if (fw::hasArg(L, 2) && vm::vmType(L, 2) != 0) {
        // 9e15 is below 2^53, so whole counts up to it are exact. Fractions are cut, 2.9 to 2, and
        // a negative count becomes 0, which loops forever.
        times = static_cast<int64_t>(std::clamp(fw::checkNumber(L, 2), 0.0, 9e15));
    }
    if (insideMusicCallback()) return ERR_NOCALLBACK;
    // Without an output the command succeeds and plays nothing.
    if (!ensureOutput()) return 0;
    return playMusic(mo->music, times, volume);
}

int cmdPauseMusic(VmState* L) {
    Music* m = nullptr;
    if (int32_t err = targetMusic(L, m)) return err;
    if (m) pauseMusic(*m, true);
    return 0;
}

int cmdResumeMusic(VmState* L) {
    Music* m = nullptr;
    if (int32_t err = targetMusic(L, m)) return err;
    // Resuming is the same call as pausing with the flag off; m is null only when the output is
    // off.
    if (m) pauseMusic(*m, false);
    return 0;
}

int cmdStopMusic(VmState* L) {
    Music* m = nullptr;
    if (int32_t err = targetMusic(L, m)) return err;
    if (m) stopMusic(*m);
    return 0;
}

int cmdCloseMusic(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    // mo must not be used after this call.
    freeMusicObject(L, mo);
    return 0;
}

int cmdIsMusic(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    std::string name = io::resolveLinkedName(fw::checkString(L, 1));
    io::StreamPtr in(io::openStream(name, io::StreamMode::Read));
    // A file that cannot be opened gives 0 rather than an error; the null test has to come before
    // in.get() is handed on.
    vm::vmPushNumber(L, in && canOpenAsMusic(in.get()) ? 1 : 0);
    return 1;
}

int cmdIsMusicPlaying(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    vm::vmPushNumber(L, musicIsPlaying(mo->music) ? 1 : 0);
    return 1;
}

int cmdSeekMusic(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    double ms = fw::checkNumber(L, 2);
    // Written as a negated comparison so that NaN is refused too; the upper limit keeps the cast
    // within int64_t. Whether the position lies inside the music is left to seekMusic.
    if (!(ms >= 0) || ms > 9e15) return ERR_SEEKRANGE;
    return seekMusic(mo->music, static_cast<int64_t>(ms));
}

int cmdSetMusicVolume(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    setMusicVolume(mo->music, readVolumeArg(L, 2));
    return 0;
}

int cmdPlaySubsong(VmState* L) {
    fw::checkArgCount(L, 2, 2);
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    // Protracker modules hold one song, number 0.
    if (mo->music.kind != MUSIC_MODULE || fw::checkInteger(L, 2) != 0) return ERR_MUSFMTSUPPORT;
    if (!ensureOutput()) return 0;
    // Times and volume come from the music's own record, as this command has no arguments for
    // them.
    return playMusic(mo->music, mo->music.times, mo->music.volume);
}

int cmdGetPatternPosition(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    // A negative position is given to the script as 0.
    vm::vmPushNumber(L, std::max(modulePatternPosition(), 0));
    return 1;
}

int cmdGetSongPosition(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    vm::vmPushNumber(L, std::max(moduleSongPosition(), 0));
    return 1;
}

int cmdWaitPatternPosition(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    waitForModuleRow(fw::checkInteger(L, 1));
    return 0;
}

int cmdWaitSongPosition(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    waitForModuleOrder(fw::checkInteger(L, 1));
    return 0;
}

int cmdCreateMusic(VmState* L) {
    fw::checkArgCount(L, 3, 3);
    fw::ObjectIdArg id = fw::readObjectIdArg(L, 1);
    double rate = fw::checkNumber(L, 2);
    int32_t format = 0;
    // The negated test also refuses NaN, which would pass a plain rate < kMinPitch.
    if (!(rate >= kMinPitch)) return ERR_LOWFREQ;
    if (!formatFromConstant(fw::checkInteger(L, 3), format)) return ERR_WRONGUSAGE;
    if (insideMusicCallback()) return ERR_NOCALLBACK;
    const MusicCallbackHooks& hooks = musicCallbackHooks();
    if (!hooks.installed || !hooks.installed() || !hooks.request) return ERR_NOFMBHANDLER;
    // Capped before the cast, which also bounds the ring made below: at most 3,000,000 frames.
    int32_t hz = static_cast<int32_t>(std::min(rate, 1e6));
    std::unique_ptr<MusicObject> record(new (std::nothrow) MusicObject);
    if (!record) return ERR_MEM;
    // Room for the first request (two seconds) and one more second.
    auto stream = std::make_unique<CustomMusicStream>(hz, 3 * static_cast<uint64_t>(hz));
    if (!stream->ok()) return ERR_MEM;
    record->music.kind = MUSIC_CUSTOM;
    record->music.format = format;
    record->music.customRate = hz;
    record->music.stream = std::move(stream);
    // record is emptied by the move below, so the plain pointer is kept to reach the music once it
    // is stored.
    MusicObject* created = record.get();
    int results = 0;
    if (int32_t err = storeNewMusic(L, id, std::move(record), results)) return err;
    // The first two seconds are asked for at once, before this returns.
    int top = vm::vmGetTop(L);
    auto* ring = static_cast<CustomMusicStream*>(created->music.stream.get());
    // At 44100 Hz this asks for 88200 frames of the 132300 that fit. The music is stored by now,
    // so the handler can find it by its id.
    if (int32_t err = hooks.request(L, created->music.id, created->music.handle, 2 * static_cast<int64_t>(hz), ring->nextRequest())) {
        // Unless the handler closed it itself.
        for (fw::ObjectHeader* h = musicList().head; h; h = h->next)
            if (h == &created->header) {
                // The loop compares addresses without reading through created, which may already
                // be freed. The break is needed because h is gone too and h->next could not be
                // read.
                freeMusicObject(L, created);
                break;
            }
        return err;
    }
    // Drops whatever the request left on the stack, so that the values from storeNewMusic are on
    // top again when they are returned.
    vm::vmSetTop(L, top);
    return results;
}

int cmdFillMusicBuffer(VmState* L) {
    fw::checkArgCount(L, 3, 4);
    if (!insideMusicCallback()) return ERR_NOMUSICCB;
    int32_t err = 0;
    MusicObject* mo = findMusic(L, 1, err);
    if (!mo) return err;
    std::string_view kind = fw::checkStringView(L, 2);
    double frames = fw::checkNumber(L, 3);
    Music& m = mo->music;
    if (m.kind != MUSIC_CUSTOM) return ERR_WRONGUSAGE;
    auto* stream = static_cast<CustomMusicStream*>(m.stream.get());
    // Frames beyond the free room are dropped without an error: 88200 asked with 50000 free gives
    // 50000. Zero, negative and NaN counts give 0.
    uint64_t count = frames > 0 ? static_cast<uint64_t>(std::min<double>(frames, static_cast<double>(stream->freeFrames()))) : 0;
    Sample source;
    // Stays null for "mute", which makes the loop below write silence.
    const Sample* from = nullptr;
    if (kind == "pcm") {
        if (!fw::hasArg(L, 4) || vm::vmType(L, 4) != 5) return ERR_WRONGUSAGE;
        vm::vmPushString(L, "data");
        vm::vmGetTable(L, 4);
        if (vm::vmType(L, -1) != 5) return ERR_WRONGUSAGE;
        // The table just fetched is on top of the stack, so the top is its index. The values are
        // read in the music's own format into source, which has to live until the loop ends.
        if ((err = sampleFromValues(source, m.format, readValueTable(L, vm::vmGetTop(L)), count))) return err;
        from = &source;
    } else if (kind == "sample") {
        if (!fw::hasArg(L, 4) || vm::vmType(L, 4) != 5) return ERR_WRONGUSAGE;
        fw::ObjectRef ref;
        if (!fw::getObjectRefField(L, 4, "id", ref)) return ERR_WRONGUSAGE;
        fw::ObjectHeader* h = fw::findInList(sampleList(), ref);
        if (!h) {
            // Only a reference without a handle has a number to show in the error.
            if (ref.handle) return ERR_FINDARRAY;
            fw::setErrorNumber(ref.id);
            return ERR_FINDSAMPLE;
        }
        // The cast relies on the header lying at the very start of SampleObject.
        from = &reinterpret_cast<SampleObject*>(h)->sample;
    } else if (kind != "mute") {
        return ERR_WRONGUSAGE;
    }
    // Converted to 16-bit stereo in blocks; past the source's end is silence.
    int16_t block[512 * 2];
    // A count of 1300 goes out as 512, 512 and 276 frames. Frames are copied one to one; the
    // sample's own rate is not considered.
    for (uint64_t done = 0; done < count;) {
        uint64_t n = std::min<uint64_t>(512, count - done);
        for (uint64_t f = 0; f < n; ++f) {
            uint64_t at = done + f;
            bool have = from && at < from->frames();
            // For mono this is 0, so both sides get the same value; for stereo it is 1, the right
            // channel.
            int last = from ? channelsOf(from->format) - 1 : 0;
            // The shift keeps the upper 16 of the 24 bits: 0x123456 becomes 0x1234.
            block[2 * f] = have ? static_cast<int16_t>(widenTo24(*from, at, 0) >> 8) : 0;
            block[2 * f + 1] = have ? static_cast<int16_t>(widenTo24(*from, at, last) >> 8) : 0;
        }
        // Every push fits, since count was cut to the free room beforehand.
        stream->push(block, n);
        done += n;
    }
    return 0;
}

}  // namespace audio
