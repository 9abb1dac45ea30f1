// Runs an applet on the headless backend and saves what its first window
// showed last as a PNG (the README's screenshot of the demo comes from here).
// Usage: lv_headless_shot OUT.png APPLET [player options...]
// Scripted input (LV_INPUT_SCRIPT) drives the applet as in the script tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/picture_save.h"
#include "platform/null/null_backend.h"
#include "platform/platform.h"
#include "runtime/player.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUT.png APPLET [player options...]\n", argv[0]);
        return 2;
    }
    // The player changes into the applet's directory.
    std::string out = std::filesystem::absolute(argv[1]).string();
    setenv("LV_BACKEND", "null", 1);
    std::vector<char*> args = {argv[0], argv[2]};
    char quiet[] = "-quiet";
    args.push_back(quiet);
    for (int i = 3; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int result = 0;
    if (!platform::runWithStack(0x40000, [&] { result = rt::runPlayer(static_cast<int>(args.size()) - 1, args.data()); }))
        return 1;
    const platform::NullWindowState* w = platform::nullWindows().window(1);
    if (!w || w->pixels.empty()) {
        std::fprintf(stderr, "the applet showed no window\n");
        return 1;
    }
    auto bitmap = gfx::AllocBitmap(w->width, w->height, gfx::PF_ARGB32);
    if (!bitmap) return 1;
    for (int y = 0; y < w->height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap->row(y));
        for (int x = 0; x < w->width; ++x) row[x] = 0xFF000000u | w->pixels[static_cast<size_t>(y) * w->width + x];
    }
    gfx::SaveImage image;
    image.bitmap = bitmap.get();
    if (int32_t err = gfx::savePictureFile(out, gfx::IMGFMT_PNG, image)) {
        std::fprintf(stderr, "saving %s failed (%d)\n", out.c_str(), err);
        return 1;
    }
    return result;
}
