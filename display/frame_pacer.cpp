// VWait's frame pacing.
#include "display/frame_pacer.h"

#include "platform/os/clock.h"
#include "platform/window.h"

namespace disp {

// Paces frames by joining the vertical blank with a timed sleep, where the refresh rate stored at
// init decides whether a limit still waits for the blank.
void FramePacer::init(platform::WindowSystem& windows) {
    int hz = windows.refreshRate();
    refreshRate = hz > 0 ? hz : 60;
    if (!limitOn) limit = refreshRate;
}

void FramePacer::setLimit(int32_t n) {
    if (n > 0) {
        limitOn = true;
        limit = n;
    } else {
        limitOn = false;
        limit = refreshRate;
    }
}

void FramePacer::vwait(platform::WindowSystem& windows) {
    if (!limitOn || limit <= refreshRate) windows.waitVerticalBlank();
    if (!limitOn) return;
    int64_t now = platform::monotonicMicros();
    int64_t elapsedMillis = (now - lastWaitMicros) / 1000;
    int64_t periodMicros = 1'000'000 / limit;
    if (now - lastWaitMicros < 1'000'000 && now - lastWaitMicros < periodMicros) {
        // At a limit of 50 the period is 20 ms, so 5 ms after the last wait this sleeps 15 ms.
        int64_t sleepMillis = 1000 / limit - elapsedMillis;
        if (sleepMillis > 0) platform::sleepMicros(sleepMillis * 1000);
    }
    // Stamped after the sleep, so the next period counts from here.
    lastWaitMicros = platform::monotonicMicros();
}

}  // namespace disp
