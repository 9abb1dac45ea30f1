// The fixture of the display tests: displays on the headless backend with a
// manual clock, and drawing into the current display as commands do.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_hooks.h"
#include "display/layer_golden_test.h"
#include "graphics/blit.h"
#include "platform/backend.h"
#include "platform/null/null_backend.h"
#include "platform/os/clock.h"

namespace disp {
namespace {

class DisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::selectBackend("null");
        platform::nullWindows().reset();
        platform::setClockSource(&clock);
        installBlitHooks();
    }
    void TearDown() override {
        freeAllDisplays();
        platform::setClockSource(nullptr);
    }
    Display& make(DisplaySettings s, int32_t id = 1) {
        Display* d = nullptr;
        EXPECT_EQ(createDisplay({id, false}, s, d), ERR_NONE);
        return *d;
    }
    const platform::NullWindowState& shown(const Display& d) { return *platform::nullWindows().window(d.window); }
    platform::ManualClock clock;
};

inline DisplaySettings sized(int32_t w, int32_t h, uint32_t color = 0) {
    DisplaySettings s;
    s.width = w;
    s.height = h;
    s.fill.color = color;
    return s;
}

// Draws a colour rectangle into the current display as drawing commands do.
inline void drawRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t color, uint32_t flags = gfx::SB_BACKGROUND) {
    auto block = gfx::AllocBitmap(w, h);
    gfx::RECTFILL(block.get(), 0, 0, w, h, color);
    gfx::SafeBltArgs a;
    a.src = block.get();
    a.dx = x;
    a.dy = y;
    a.width = w;
    a.height = h;
    a.flags = flags;
    gfx::SAFEBLT(a);
}

// Golden frames: PNG files under tests/display.
inline void expectGolden(const platform::NullWindowState& w, const std::string& name) {
    disp::expectWindowGolden(w, name, "display");
}

}  // namespace
}  // namespace disp
