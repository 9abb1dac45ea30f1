// Sound notifications delivered as script callbacks by the event dispatcher.
#include "sound/sound_events.h"

#include <deque>
#include <vector>

#include "base/error_codes.h"
#include "events/callbacks.h"
#include "events/event_hooks.h"
#include "framework/args.h"
#include "platform/backend.h"
#include "sound/custom_music.h"
#include "sound/notifications.h"

namespace audio {
namespace {

// Turns sound notifications and requests for music data into calls of the script's handlers.
// installSoundEventHooks puts the steps into the event system's hooks; from then on
// handlersChanged reports which notifications have a handler, and the dispatcher runs
// musicBufferStep and mediaStep. mediaStep moves notifications from the ring to gPending and
// delivers them one per call, so the rest wait there in between.
void (*gPreviousHandlersChanged)() = nullptr;
std::deque<SoundNotification> gPending;  // taken from the ring, not yet delivered

bool slotSet(int slot) { return events::programSlots()[static_cast<size_t>(slot)].callback != -1; }

// Works everything out again from the slots, so it may run any number of times.
void handlersChanged() {
    bool end = slotSet(events::PS_ONSAMPLEEND), loop = slotSet(events::PS_ONSAMPLELOOP), music = slotSet(events::PS_ONMUSICEND);
    setNotificationsWanted(end, loop, music);
    // FillMusicBuffer needs the waker too, although it is not among the three kinds of
    // notification reported above.
    if (end || loop || music || slotSet(events::PS_FILLMUSICBUFFER))
        startNotificationWaker([] { platform::activeBackend().input().wake(); });
    if (gPreviousHandlersChanged) gPreviousHandlersChanged();
}

// The FillMusicBuffer callback with "id", "samples" (frames wanted) and
// "count" (the request's number, 1 for the one CreateMusic makes).
int32_t callFillMusicBuffer(vm::VmState* L, int32_t id, void* handle, int64_t frames, int64_t count) {
    const events::EventHandlerSlot& handler = events::programSlots()[events::PS_FILLMUSICBUFFER];
    if (handler.callback == -1) return ERR_NOFMBHANDLER;
    // Lives until the function returns, so it covers the whole script callback.
    MusicCallbackScope inside;
    return events::callEventCallback(L, handler.callback, handler.userdata, "FillMusicBuffer", [&](vm::VmState* S) {
        // The script sees the same "id" it used: the handle as light userdata if there is one,
        // otherwise the number.
        if (handle) {
            vm::vmPushString(S, "id");
            vm::vmPushLightUserdata(S, handle);
            vm::vmSetTable(S, -3);
        } else {
            fw::setIntField(S, "id", id);
        }
        fw::setIntField(S, "samples", frames);
        fw::setIntField(S, "count", count);
    });
}

// The dispatcher's first step: at most one request at the start of a scan.
events::StepOutcome musicBufferStep(vm::VmState* L, bool restart, int32_t& error) {
    // Without restart the request is not even tried, because the test stops at its first half.
    if (!restart || !requestCustomMusicData(L, error)) return events::StepOutcome::Done;
    return error ? events::StepOutcome::Failed : events::StepOutcome::Ran;
}

// One notification per call, in the order the audio thread posted them.
events::StepOutcome mediaStep(vm::VmState* L, bool, int32_t& error) {
    // The ring is read only when nothing is pending, so older notifications go first.
    if (gPending.empty()) {
        std::vector<SoundNotification> taken;
        takeSoundNotifications(taken);
        gPending.insert(gPending.end(), taken.begin(), taken.end());
    }
    while (!gPending.empty()) {
        SoundNotification n = gPending.front();
        // Removed before the callback runs, so a failing handler does not get the same
        // notification again.
        gPending.pop_front();
        int slot = n.kind == NOTE_SAMPLE_END ? events::PS_ONSAMPLEEND
                 : n.kind == NOTE_SAMPLE_LOOP ? events::PS_ONSAMPLELOOP
                                              : events::PS_ONMUSICEND;
        const events::EventHandlerSlot& handler = events::programSlots()[static_cast<size_t>(slot)];
        // Goes on to the next notification, so one without a handler does not use up this step.
        if (handler.callback == -1) continue;  // removed since it was posted
        const char* action = slot == events::PS_ONSAMPLEEND ? "OnSampleEnd" : slot == events::PS_ONSAMPLELOOP ? "OnSampleLoop" : "OnMusicEnd";
        error = events::callEventCallback(L, handler.callback, handler.userdata, action, [&](vm::VmState* S) {
            if (n.handle) {
                vm::vmPushString(S, "id");
                vm::vmPushLightUserdata(S, n.handle);
                vm::vmSetTable(S, -3);
            } else {
                fw::setIntField(S, "id", n.id);
            }
            if (n.kind != NOTE_MUSIC_END) {
                fw::setIntField(S, "time", n.time);
                fw::setIntField(S, "starts", n.starts);
            }
        });
        return error ? events::StepOutcome::Failed : events::StepOutcome::Ran;
    }
    return events::StepOutcome::Done;
}

}  // namespace

void installSoundEventHooks() {
    events::EventHooks& hooks = events::eventHooks();
    // On a second call the hook is already ours. Saving it as the previous one would make
    // handlersChanged call itself without end.
    if (hooks.handlersChanged != handlersChanged) gPreviousHandlersChanged = hooks.handlersChanged;
    hooks.handlersChanged = handlersChanged;
    hooks.media = mediaStep;
    hooks.musicBuffer = musicBufferStep;
    setMusicCallbackHooks({[] { return slotSet(events::PS_FILLMUSICBUFFER); }, callFillMusicBuffer});
    // Takes in handlers that were set before the hooks were installed.
    handlersChanged();
}

}  // namespace audio
