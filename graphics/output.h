// The current output device, the drawing state of the graphics library, the
// hooks through which displays, layers and sprites join SAFEBLT, and SAFEBLT.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/clip_region.h"

namespace gfx {

// Output kinds are the object type numbers.
enum OutputKind : int32_t {
    OUTPUT_BGPIC = 1, OUTPUT_BRUSH = 3, OUTPUT_ANIM = 4, OUTPUT_DISPLAY = 21, OUTPUT_LAYER = 22,
    OUTPUT_MASK = 28, OUTPUT_ALPHACHANNEL = 30,
};

// A display's text cursor: position and tab stops (absolute x positions,
// ascending, at most 32). It lives and dies with the display's output.
struct TextCursor {
    int32_t x = 0, y = 0;
    std::vector<int32_t> tabs;
};

// What drawing goes into. A display fills in its buffers; for a brush,
// BGPic, anim frame or layer `bitmap` is the object's own; a mask or alpha
// channel output has no bitmap and only its selected plane.
struct OutputDevice {
    int32_t kind = OUTPUT_BRUSH;
    Bitmap* bitmap = nullptr;              // for a display: the window's bitmap
    Mask* selectedMask = nullptr;          // updated by every blit (may be absent)
    AlphaChannel* selectedAlpha = nullptr;  // likewise
    bool comboSelection = false;           // selected in combo mode with a true third argument
    int32_t width = 0;
    int32_t height = 0;
    ClipRegion* clip = nullptr;            // active clip region; null = whole output
    int32_t textMarginLeft = 0;
    int32_t textMarginRight = 0;
    TextCursor textCursor{};  // displays only (the text library keeps it)
    // Displays only (layersOn also for a BGPic selected in layer mode).
    Bitmap* backgroundBuffer = nullptr;
    Bitmap* frontBuffer = nullptr;
    bool layersOn = false;
    bool autoscale = false;
    void* owner = nullptr;  // the display or object record, for the hooks

    // An output that goes away leaves its clip region; its owner also
    // clears the current output if it was this one.
    ~OutputDevice();
};

OutputDevice* currentOutput();
void setCurrentOutput(OutputDevice* output);
// The refusal of a command that works on displays only while a brush, anim
// frame, BGPic, mask or alpha channel is the output (ERR_SELECTBRUSH, ...);
// 0 when the output is a display or there is none.
int32_t displayOnlyRefusal();
// Used for one call when no output exists and the colour-only flag is given.
OutputDevice& fallbackOutput();
// Makes region (or none) active on the output and sets the text margins to
// its left and right edge (the whole width without a region).
void activateClipRegion(OutputDevice& output, ClipRegion* region);

// Process-wide drawing state.
constexpr int32_t kVanillaCopy = -1;
struct DrawState {
    int32_t maskMode = 0;         // MASKVISIBLE
    int32_t alphaIntensity = 128;  // kVanillaCopy or 0..255
};
DrawState& drawState();

// Inclusive rectangle, as the redraw and sprite code keep them.
struct EdgeRect {
    int32_t left, top, right, bottom;
};

enum class RedrawPart { All, WithoutSprites, SpritesOnly };

// Filled in by the display, layer and sprite code; every hook may be null
// (the step then does nothing and no sprite is found).
struct BlitHooks {
    // Whether a sprite on the output overlaps the rectangle of a blit into
    // dst (null: the output itself; else an explicit destination, which the
    // display code knows as one of its buffers or not).
    bool (*spriteOverlaps)(OutputDevice& output, const Bitmap* dst, const EdgeRect& rect) = nullptr;
    // REDRAW over the rectangle into the front buffer.
    void (*redraw)(OutputDevice& output, const EdgeRect& rect, RedrawPart part) = nullptr;
    // Copies the rectangle from a buffer to the window.
    void (*refresh)(OutputDevice& output, Bitmap& from, const EdgeRect& rect) = nullptr;
};
void setBlitHooks(const BlitHooks& hooks);
const BlitHooks& blitHooks();

enum SafeBltFlag : uint32_t {
    SB_NOCLIP = 0x01, SB_NOSPRITECHECK = 0x02, SB_BACKGROUND = 0x04, SB_LAYERCOMPOSE = 0x08,
    SB_COLORONLY = 0x10, SB_NOREFRESH = 0x20, SB_FORCEDBACKGROUND = 0x40,
};

struct SafeBltArgs {
    const Bitmap* src = nullptr;
    int32_t sx = 0, sy = 0;
    Bitmap* dst = nullptr;  // null: the current output device
    int32_t dx = 0, dy = 0;
    int32_t width = 0, height = 0;
    // Limits; 0 takes the size of the source bitmap and of the destination.
    int32_t srcWidth = 0, srcHeight = 0;
    int32_t dstWidth = 0, dstHeight = 0;
    uint32_t flags = 0;
    const Mask* mask = nullptr;
    const AlphaChannel* alpha = nullptr;
    // Null: the output's active region when drawing into the current output.
    const ClipRegion* clip = nullptr;
};

// The one way pixels enter an output device: clips, keeps sprites on top,
// applies the clip region, picks the primitive by what the source carries
// and mirrors the change into the output's selected mask or alpha channel.
void SAFEBLT(const SafeBltArgs& args);

}  // namespace gfx
