// The sound library's command table and registration.
#include "sound/sound_library.h"

#include <string_view>

#include "base/error_codes.h"
#include "framework/constant_tables.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "sound/notifications.h"
#include "sound/sound_events.h"
#include "sound/sound_handlers.h"
#include "sound/sound_objects.h"
#include "sound/sound_output.h"

namespace audio {
namespace {

// Binds script command names to their handlers and connects the sound code to the framework at
// start-up. Names such as LoadModule and OpenMusic share one handler, so both spellings behave
// alike. registerSoundLibrary first stores the output settings, then registers the commands, the
// constants and the two object lists, and returns the first non-zero error at once. After that it
// installs the event hooks and adds two shutdown steps, one for playback and one for the objects.
const fw::CommandRow kSoundCommands[] = {
    {"LoadSample", cmdLoadSample},
    {"CreateSample", cmdCreateSample},
    {"MixSample", cmdMixSample},
    {"SaveSample", cmdSaveSample},
    {"CopySample", cmdCopySample},
    {"InsertSample", cmdInsertSample},
    {"GetSampleData", cmdGetSampleData},
    {"FreeSample", cmdFreeSample},
    {"IsSample", cmdIsSample},
    {"PlaySample", cmdPlaySample},
    {"StopSample", cmdStopSample},
    {"WaitSampleEnd", cmdWaitSampleEnd},
    {"IsSamplePlaying", cmdIsSamplePlaying},
    {"SetVolume", cmdSetVolume},
    {"SetPanning", cmdSetPanning},
    {"SetPitch", cmdSetPitch},
    {"SetMasterVolume", cmdSetMasterVolume},
    {"IsSound", cmdIsSound},
    {"OpenMusic", cmdOpenMusic},
    {"LoadModule", cmdOpenMusic},
    {"PlayMusic", cmdPlayMusic},
    {"PlayModule", cmdPlayMusic},
    {"PauseMusic", cmdPauseMusic},
    {"PauseModule", cmdPauseMusic},
    {"ResumeMusic", cmdResumeMusic},
    {"ResumeModule", cmdResumeMusic},
    {"StopMusic", cmdStopMusic},
    {"StopModule", cmdStopMusic},
    {"CloseMusic", cmdCloseMusic},
    {"FreeModule", cmdCloseMusic},
    {"IsMusic", cmdIsMusic},
    {"IsModule", cmdIsMusic},
    {"IsMusicPlaying", cmdIsMusicPlaying},
    {"SeekMusic", cmdSeekMusic},
    {"SetMusicVolume", cmdSetMusicVolume},
    {"PlaySubsong", cmdPlaySubsong},
    {"GetPatternPosition", cmdGetPatternPosition},
    {"GetSongPosition", cmdGetSongPosition},
    {"WaitPatternPosition", cmdWaitPatternPosition},
    {"WaitSongPosition", cmdWaitSongPosition},
    {"CreateMusic", cmdCreateMusic},
    {"FillMusicBuffer", cmdFillMusicBuffer},
};

// Picks the rows whose library name is "sound" out of the built-in constants. Without such an
// entry the span is empty, and registration simply receives no rows.
std::span<const fw::ConstantRow> soundConstants() {
    for (const fw::ConstantLibrary& lib : fw::builtinConstantLibraries())
        if (std::string_view(lib.library) == "sound") return {lib.rows, lib.count};
    return {};
}

}  // namespace

int32_t registerSoundLibrary(vm::VmState* L, bool noSound, int32_t startupMasterVolume) {
    // This only records the settings; no device is opened here. ensureOutput does that when a
    // command first needs sound.
    configureOutput(noSound, startupMasterVolume);
    fw::registerCommands(L, nullptr, kSoundCommands);
    if (int32_t err = fw::addLibraryEntry(kSoundCommands, "sound")) return err;
    if (int32_t err = fw::registerConstants(L, soundConstants(), false)) return err;
    if (int32_t err = fw::registerObjectList(&sampleList())) return err;
    if (int32_t err = fw::registerObjectList(&musicList())) return err;
    installSoundEventHooks();
    // The notification waker is stopped before the output closes under it.
    fw::addShutdownStep(fw::ShutdownStage::SoundPlayback, [] {
        stopNotificationWaker();
        closeOutput();
    });
    // The lambda keeps L, so the VM state must still exist when this stage runs: freeing an object
    // also frees its object data through L.
    fw::addShutdownStep(fw::ShutdownStage::SamplesAndMusic, [L] { freeAllSound(L); });
    return ERR_NONE;
}

}  // namespace audio
