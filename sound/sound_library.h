// The sound library: registration of its commands and shutdown steps.
#pragma once

#include <cstdint>

#include "vm/vm.h"

namespace audio {

// noSound and startupMasterVolume come from the command line (-nosound,
// the master volume option).
int32_t registerSoundLibrary(vm::VmState* L, bool noSound, int32_t startupMasterVolume);

}  // namespace audio
