// The sound library's objects: samples (type SAMPLE) and music (type MUSIC),
// their lists, and lookups that report the library's error codes.
#pragma once

#include "framework/objects.h"
#include "sound/music.h"
#include "sound/sample.h"

namespace audio {

struct SampleObject {
    fw::ObjectHeader header;  // first member: the record is found through its header
    Sample sample;
};

struct MusicObject {
    fw::ObjectHeader header;
    Music music;
};

fw::ObjectList& sampleList();
fw::ObjectList& musicList();

// The object an argument names; nullptr with ERR_FINDSAMPLE (its id as the
// error number) or ERR_FINDARRAY in err.
SampleObject* findSample(vm::VmState* L, int index, int32_t& err);
MusicObject* findMusic(vm::VmState* L, int index, int32_t& err);

// Whether a voice plays the sample now.
bool samplePlaying(const SampleObject* s);

// Links a new sample under the identifier, replacing (and freeing) an old
// one; ERR_MODIFYPSMP when the old one is playing. Pushes the handle for a
// Nil identifier; returns the number of results.
int32_t storeNewSample(vm::VmState* L, fw::ObjectIdArg id, Sample&& sample, int& results);
int32_t storeNewMusic(vm::VmState* L, fw::ObjectIdArg id, std::unique_ptr<MusicObject> music, int& results);

void freeSampleObject(vm::VmState* L, SampleObject* s);
void freeMusicObject(vm::VmState* L, MusicObject* m);
void freeAllSound(vm::VmState* L);

}  // namespace audio
