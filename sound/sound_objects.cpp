// Sample and music lists, lookups and freeing.
#include "sound/sound_objects.h"

#include <new>

#include "base/error_codes.h"
#include "framework/error_report.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Keeps the samples and the music in two lists and controls how their records are found, replaced
// and freed. Lookups turn a script argument into an object reference, search the list and cast the
// header back to its record, which works because the header is the first member. Storing a new
// object under an identifier in use frees the old record before linking the new one. Freeing stops
// playback first, then unlinks, frees the object data and deletes the record.
template <class Record>
Record* findRecord(vm::VmState* L, fw::ObjectList& list, int index, int32_t notFound, int32_t& err) {
    fw::ObjectRef ref = fw::readObjectRef(L, index);
    if (fw::ObjectHeader* h = fw::findInList(list, ref)) return reinterpret_cast<Record*>(h);
    // A reference by handle has no number to report, so it gets ERR_FINDARRAY. A reference by id
    // stores that id as the error number first.
    if (ref.handle) {
        err = ERR_FINDARRAY;
    } else {
        fw::setErrorNumber(ref.id);
        err = notFound;
    }
    return nullptr;
}

}  // namespace

fw::ObjectList& sampleList() {
    static fw::ObjectList list;
    return list;
}

fw::ObjectList& musicList() {
    static fw::ObjectList list;
    return list;
}

SampleObject* findSample(vm::VmState* L, int index, int32_t& err) {
    return findRecord<SampleObject>(L, sampleList(), index, ERR_FINDSAMPLE, err);
}

MusicObject* findMusic(vm::VmState* L, int index, int32_t& err) {
    return findRecord<MusicObject>(L, musicList(), index, ERR_FINDMUSIC, err);
}

// With the output off nothing can be playing, so the mixer is not asked and no lock is taken.
bool samplePlaying(const SampleObject* s) {
    if (!outputIsOn()) return false;
    OutputLock lock;
    return voiceMixer().isPlaying(&s->sample);
}

int32_t storeNewSample(vm::VmState* L, fw::ObjectIdArg id, Sample&& sample, int& results) {
    SampleObject* old = id.isNil ? nullptr : reinterpret_cast<SampleObject*>(fw::findById(sampleList(), id.id));
    if (old && samplePlaying(old)) return ERR_MODIFYPSMP;
    // The new record is allocated before the old one is freed, so running out of memory leaves the
    // old sample in place.
    auto* record = new (std::nothrow) SampleObject;
    if (!record) return ERR_MEM;
    record->sample = std::move(sample);
    if (old) freeSampleObject(L, old);
    fw::linkNewObject(sampleList(), &record->header, fw::OT_SAMPLE, id);
    results = 0;
    if (id.isNil) {
        vm::vmPushLightUserdata(L, fw::objectHandle(&record->header));
        results = 1;
    }
    return ERR_NONE;
}

int32_t storeNewMusic(vm::VmState* L, fw::ObjectIdArg id, std::unique_ptr<MusicObject> music, int& results) {
    if (!id.isNil)
        if (fw::ObjectHeader* old = fw::findById(musicList(), id.id)) freeMusicObject(L, reinterpret_cast<MusicObject*>(old));
    // Ownership passes from the unique_ptr to the list here; from now on freeMusicObject deletes
    // the record. Unlike a sample, old music that is playing does not block the replacement, as
    // freeing it stops it.
    MusicObject* record = music.release();
    fw::linkNewObject(musicList(), &record->header, fw::OT_MUSIC, id);
    // The id and handle are copied after linking, from the header that linkNewObject was given.
    record->music.id = record->header.id;
    record->music.handle = record->header.handle;
    results = 0;
    if (id.isNil) {
        vm::vmPushLightUserdata(L, fw::objectHandle(&record->header));
        results = 1;
    }
    return ERR_NONE;
}

void freeSampleObject(vm::VmState* L, SampleObject* s) {
    {
        // Voices point straight at the sample, so they must be released under the lock before the
        // record is deleted. The inner scope drops the lock before the list work.
        OutputLock lock;
        voiceMixer().stop(&s->sample);
    }
    fw::unlinkObject(sampleList(), &s->header);
    fw::freeObjectData(L, s->header.objectData);
    delete s;
}

void freeMusicObject(vm::VmState* L, MusicObject* m) {
    stopMusic(m->music);
    fw::unlinkObject(musicList(), &m->header);
    fw::freeObjectData(L, m->header.objectData);
    delete m;
}

// Each free unlinks the head, so both loops end when their list is empty.
void freeAllSound(vm::VmState* L) {
    while (fw::ObjectHeader* h = musicList().head) freeMusicObject(L, reinterpret_cast<MusicObject*>(h));
    while (fw::ObjectHeader* h = sampleList().head) freeSampleObject(L, reinterpret_cast<SampleObject*>(h));
}

}  // namespace audio
