// Handlers of the sound library, grouped by the file that implements them.
#pragma once

#include <vector>

#include "vm/vm.h"

namespace audio {

using vm::VmState;

// Sample objects: loading, building, saving and editing (sample_commands.cpp).
int cmdLoadSample(VmState* L);
int cmdCreateSample(VmState* L);
int cmdMixSample(VmState* L);
int cmdSaveSample(VmState* L);
int cmdCopySample(VmState* L);
int cmdInsertSample(VmState* L);
int cmdGetSampleData(VmState* L);
int cmdFreeSample(VmState* L);
int cmdIsSample(VmState* L);

// Voices: playing and changing samples, master volume (voice_commands.cpp).
int cmdPlaySample(VmState* L);
int cmdStopSample(VmState* L);
int cmdWaitSampleEnd(VmState* L);
int cmdIsSamplePlaying(VmState* L);
int cmdSetVolume(VmState* L);
int cmdSetPanning(VmState* L);
int cmdSetPitch(VmState* L);
int cmdSetMasterVolume(VmState* L);
int cmdIsSound(VmState* L);

// Music and modules (music_commands.cpp).
int cmdOpenMusic(VmState* L);
int cmdPlayMusic(VmState* L);
int cmdPauseMusic(VmState* L);
int cmdResumeMusic(VmState* L);
int cmdStopMusic(VmState* L);
int cmdCloseMusic(VmState* L);
int cmdIsMusic(VmState* L);
int cmdIsMusicPlaying(VmState* L);
int cmdSeekMusic(VmState* L);
int cmdSetMusicVolume(VmState* L);
int cmdPlaySubsong(VmState* L);
int cmdGetPatternPosition(VmState* L);
int cmdGetSongPosition(VmState* L);
int cmdWaitPatternPosition(VmState* L);
int cmdWaitSongPosition(VmState* L);
int cmdCreateMusic(VmState* L);
int cmdFillMusicBuffer(VmState* L);

// Shared readers (sample_commands.cpp): a volume 0..64 or "n%" of 64, and a
// panning 0..255 or LEFT, CENTER, RIGHT.
int32_t readVolumeArg(VmState* L, int index);
int32_t readPanningArg(VmState* L, int index);
int32_t panningFromNumber(double value);
// The values of a table at keys 0, 1, ... up to the first Nil.
std::vector<double> readValueTable(VmState* L, int table);

}  // namespace audio
