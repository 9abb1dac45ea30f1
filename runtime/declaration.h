// A preload declaration of an applet: one object that must exist before the
// main chunk runs, with its kind-specific settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rt {

enum DeclarationKind : uint8_t {
    DECL_BGPIC = 0, DECL_BRUSH = 1, DECL_ANIM = 2, DECL_MUSIC = 3, DECL_SAMPLE = 4, DECL_BUTTON = 5,
    DECL_KEYDOWN = 6, DECL_SPRITE = 7, DECL_FILE = 8, DECL_FONT = 9, DECL_DISPLAY = 10, DECL_VIDEO = 11,
    DECL_PLUGIN = 12,
};
constexpr uint8_t kLastDeclarationKind = DECL_PLUGIN;

struct GradientStop {
    uint32_t color = 0;
    double position = 0;
};

struct GradientBlock {
    uint8_t style = 2;
    double centerX = 0.5, centerY = 0.5;
    double balance = 0.5;
    double border = 0;
    std::vector<GradientStop> stops;  // at most 64
};
constexpr size_t kMaxGradientStops = 64;

struct Region {
    uint32_t type = 0;
    int32_t x = 0, y = 0, width = 0, height = 0;
};
constexpr size_t kMaxRegions = 64;

// Fields are grouped by the kinds that use them; the rest stay at defaults.
struct Declaration {
    uint8_t kind = 0;
    uint32_t id = 0;
    uint32_t nameOffset = 0, nameSize = 0;
    uint32_t dataOffset = 0, dataSize = 0;
    int32_t arg1 = 0, arg2 = 0;  // u32 in the file; 0xFFFFFFFF reads as -1 ("none")
    uint32_t line = 0;
    std::string name;        // file name or key text (nameSize bytes)
    std::string appletPath;  // the applet the declaration came from

    // Picture placement: brush, anim, sprite, button.
    int32_t width = 0, height = 0, x = 0, y = 0;
    int32_t frames = 0, framesPerRow = 0;
    int32_t globalAlpha = -1;  // brush; -1 = not set
    uint8_t hardware = 0;
    uint8_t fromDisk = 0, skipLoopFrames = 0, deinterlace = 0;
    uint32_t scaleWidth = 0, scaleHeight = 0, smoothScale = 0;

    // Fill settings: BGPic and display.
    uint8_t fillStyle = 0;   // 0 none, 1 colour, 2 gradient, 3 texture
    uint32_t fillColor = 0;  // also the gradient start colour
    uint32_t gradientEndColor = 0;
    int32_t gradientAngle = 0;
    uint32_t textureBrush = 0, textureX = 0, textureY = 0;
    GradientBlock gradient;

    // Display.
    uint32_t bgpic = 0;
    int32_t displayX = -100000, displayY = -100000;
    int32_t displayWidth = 640, displayHeight = 480;
    uint32_t color = 0;
    uint32_t flags = 0, flagMask = 0;
    std::vector<Region> dragRegions, sizeRegions;
    std::string title;
    std::string pubScreen;
    uint8_t orientation = 0;

    // Derived by the preloader when images are shared.
    bool cache = false, cacheAlpha = false, cachedLoad = false;
};

// The display 1 that an applet gets when it declares none.
Declaration defaultDisplayDeclaration();

}  // namespace rt
