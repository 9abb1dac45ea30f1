// The sound library's part in the event dispatcher: which notifications the
// script's handlers want, and the step that calls OnSampleLoop, OnSampleEnd
// and OnMusicEnd.
#pragma once

namespace audio {

// Fills the event system's hooks; called at registration.
void installSoundEventHooks();

}  // namespace audio
