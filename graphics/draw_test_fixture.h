// Test fixture of the draw library's tests: a VM with the system, graphics
// and draw libraries and a brush-like output device of a chosen size. The
// test files include tests/support/applet_builder.h (the script compiler)
// before it: only test sources may reach into tests/support.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/error_codes.h"
#include "framework/debug_device.h"
#include "framework/error_context.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "framework/shutdown_steps.h"
#include "graphics/blit.h"
#include "graphics/draw_library.h"
#include "graphics/draw_state.h"
#include "graphics/graphics_library.h"
#include "graphics/output.h"
#include "libs/core/system/system_library.h"

namespace gfx {

class DrawFixture : public ::testing::Test {
protected:
    void SetUp() override {
        L = vm::vmNewState();
        ASSERT_NE(L, nullptr);
        fw::installErrorHandling(L);
        fw::setDebugDevice("@stdout");
        vm::vmPushValue(L, vm::GLOBALS_INDEX);
        ASSERT_EQ(core::registerSystemLibrary(L), ERR_NONE);
        ASSERT_EQ(registerGraphicsLibrary(L), ERR_NONE);
        ASSERT_EQ(registerDrawLibrary(L), ERR_NONE);
        vm::vmSetTop(L, 0);
        useOutput(64, 48);
    }

    void TearDown() override {
        fw::runShutdownStages(fw::ShutdownStage::Graphics, fw::ShutdownStage::System);
        fw::clearLibraryEntries();
        fw::clearObjectRegistry();
        vm::vmClose(L);
        fw::resetErrorContext();
        fw::setDebugDevice("");
        setCurrentOutput(nullptr);
        setDrawHooks({});
        resetShapeState();
    }

    // A fresh white brush output of the size.
    void useOutput(int32_t width, int32_t height, uint32_t background = 0xFFFFFF) {
        setCurrentOutput(nullptr);
        bitmap = AllocBitmap(width, height, PF_ARGB32);
        ASSERT_NE(bitmap, nullptr);
        RECTFILL(bitmap.get(), 0, 0, width, height, background);
        output = std::make_unique<OutputDevice>();
        output->kind = OUTPUT_BRUSH;
        output->bitmap = bitmap.get();
        output->width = width;
        output->height = height;
        setCurrentOutput(output.get());
    }

    // Runs the script; returns what it printed, or "error N" when it failed.
    std::string run(const std::string& source) {
        return testsupport::runScript(L, source);
    }

    // The error code the script's last command left (the script goes on).
    std::string fails(const std::string& source) {
        return run("ExitOnError(False)\n" + source + "\nDebugPrint(GetLastError())");
    }
    static std::string code(int32_t error) { return std::to_string(error) + "\n"; }

    uint32_t pixel(int32_t x, int32_t y) const {
        return PixelToColor(bitmap->format, loadPixel(bitmap->row(y) + static_cast<size_t>(x) * 4, 4));
    }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> all;
        for (int32_t y = 0; y < bitmap->height; ++y)
            for (int32_t x = 0; x < bitmap->width; ++x) all.push_back(pixel(x, y));
        return all;
    }

    vm::VmState* L = nullptr;
    std::unique_ptr<Bitmap> bitmap;
    std::unique_ptr<OutputDevice> output;
};

}  // namespace gfx
