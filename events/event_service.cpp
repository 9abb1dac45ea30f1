// The line hook's service, the wait service and the input watcher.
#include "events/event_service.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/error_codes.h"
#include "events/buttons.h"
#include "events/input_state.h"
#include "events/label_events.h"
#include "platform/os/process_env.h"

namespace events {
namespace {

// Often enough that input feels immediate, rarely enough to cost nothing.
constexpr auto kWatchPeriod = std::chrono::milliseconds(10);

std::mutex watchLock;
std::condition_variable watchStop;
std::thread watcher;
bool stopping = false;

}  // namespace

void prepareEvents(vm::VmState* L) {
    adoptWindowLabels(L);
    releaseDroppedButtons(L);
}

// A quit request (window manager, SIGTERM through the window system, a close
// nobody handles) also ends a script that never waits.
void serviceLineHook(vm::VmState* L) {
    prepareEvents(L);
    pumpPlatformInput();
    if (quitRequested()) vm::vmRequestEnd(L, 1);
}

int32_t serviceWait(vm::VmState* L, int64_t micros) {
    prepareEvents(L);
    waitPlatformInput(micros);
    return quitRequested() ? ERR_USERABORT : 0;
}

void resetInputAfterProgram(vm::VmState*) {
    pumpPlatformInput();
    for (auto& [id, s] : allDisplayInputs()) {
        s.leftDown = s.rightDown = s.midDown = false;
        s.keys.fill(0);
    }
    eventQueue().clear();
    resetButtonStates();
}

int32_t serviceDuringOperation(vm::VmState* L) {
    prepareEvents(L);
    pumpPlatformInput();
    return quitRequested() ? ERR_USERABORT : 0;
}

void startInputWatcher() {
    std::lock_guard<std::mutex> hold(watchLock);
    if (watcher.joinable()) return;
    stopping = false;
    watcher = std::thread([] {
        std::unique_lock<std::mutex> lock(watchLock);
        while (!watchStop.wait_for(lock, kWatchPeriod, [] { return stopping; }))
            platform::messagesPendingFlag() = 1;
    });
}

void stopInputWatcher() {
    {
        std::lock_guard<std::mutex> hold(watchLock);
        if (!watcher.joinable()) return;
        stopping = true;
    }
    watchStop.notify_all();
    watcher.join();
}

}  // namespace events
