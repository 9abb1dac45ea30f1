// Frame pacing of VWait: the frame-rate limit of a display and the wait for
// the next vertical blank or frame period, through the platform clock.
#pragma once

#include <cstdint>

namespace platform {
class WindowSystem;
}

namespace disp {

struct FramePacer {
    int32_t refreshRate = 60;  // of the monitor; 60 when the mode gives no timing
    int32_t limit = 60;        // frames per second; the refresh rate while off
    bool limitOn = false;
    int64_t lastWaitMicros = 0;

    // Reads the monitor's rate from the window system.
    void init(platform::WindowSystem& windows);
    // n > 0 turns the limit on at n; n <= 0 turns it off (limit = refresh rate).
    void setLimit(int32_t n);
    // Waits for the vertical blank unless a limit above the refresh rate is
    // on; with the limit on, also sleeps out the rest of the frame period.
    void vwait(platform::WindowSystem& windows);
};

}  // namespace disp
