// Displays: the record of a window (or full screen) with its settings, its
// two buffers and its double-buffer, scaling and pacing state; the list of
// displays and the current display.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/backfill.h"
#include "display/dirty_list.h"
#include "display/frame_pacer.h"
#include "display/scale_size.h"
#include "framework/objects.h"
#include "graphics/bitmap.h"
#include "graphics/gradient.h"
#include "graphics/output.h"
#include "platform/window.h"

namespace disp {

constexpr int32_t OT_DISPLAY = fw::OT_DISPLAY;

// The flags word; the option names are the CreateDisplay keys.
enum DisplayFlag : uint32_t {
    DISP_BORDERLESS = 0x1, DISP_SIZEABLE = 0x2, DISP_FIXED = 0x4, DISP_NOMODESWITCH = 0x8, DISP_HIDEPOINTER = 0x10,
    DISP_NOHIDE = 0x20, DISP_AUTOSCALE = 0x40, DISP_SMOOTHSCALE = 0x80, DISP_LAYERSCALE = 0x100, DISP_ACTIVE = 0x400,
    DISP_HIDDEN = 0x800, DISP_LAYERS = 0x1000, DISP_USEQUARTZ = 0x2000, DISP_NOCLOSE = 0x4000,
    DISP_KEEPPROPORTIONS = 0x8000, DISP_FITSCALE = 0x10000, DISP_KEEPSCREENON = 0x40000,
    DISP_HIDEFROMTASKBAR = 0x80000, DISP_HIDEOPTIONSMENU = 0x100000, DISP_NOHARDWARESCALE = 0x200000,
};
constexpr uint32_t kScaleModeFlags = DISP_AUTOSCALE | DISP_LAYERSCALE;

enum DisplayState : int32_t { DISPSTATE_CLOSED = 0, DISPSTATE_OPEN = 1, DISPSTATE_MINIMIZED = 2 };
enum ScaleMode : int32_t { SCALEMODE_NONE = 0, SCALEMODE_AUTO = 1, SCALEMODE_LAYER = 2 };
enum FillStyle : int32_t { FILLNONE = 0, FILLCOLOR = 1, FILLGRADIENT = 2, FILLTEXTURE = 3 };

constexpr size_t kMaxTitle = 255;
constexpr size_t kMaxPubScreen = 63;
constexpr size_t kMaxRegions = 64;
constexpr const char* kDefaultTitle = "Lumivista";

// A drag or size region: where a borderless window can be dragged or resized.
struct RegionRect {
    int32_t type = 0, x = 0, y = 0, width = 0, height = 0;
};

// How a display fills a BGPic that it makes itself.
struct DisplayFill {
    int32_t style = FILLCOLOR;
    uint32_t color = 0;
    gfx::Gradient gradient;
    fw::ObjectRef textureBrush;
    int32_t textureX = 0, textureY = 0;
};

// Everything the option tables of CreateDisplay and SetDisplayAttributes set.
struct DisplaySettings {
    int32_t x = -100000, y = -100000;  // CENTER
    int32_t width = 640, height = 480;
    uint32_t flags = 0;
    std::string title = kDefaultTitle;
    std::string pubScreen;
    std::vector<RegionRect> dragRegions, sizeRegions;
    int32_t scaleWidth = 0, scaleHeight = 0;  // 0 = none
    bool scaleExplicit = false;
    int32_t orientation = 0;
    DisplayFill fill;
    bool fillChanged = false;
    bool hasBgpic = false;
    fw::ObjectRef bgpic;
    int32_t private1 = 0, private2 = 0, private3 = 0;
};

// Cuts a title or screen name at its limit without splitting a UTF-8 sequence.
std::string cutText(std::string text, size_t limit);

struct Pointer;

// Space around the picture inside the window.
struct Margins {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct Display {
    fw::ObjectHeader header;  // first: the registry sees every record as a header
    DisplaySettings settings;
    int32_t state = DISPSTATE_CLOSED;
    bool layersEnabled = false;

    // Drawing goes here while the display is the output device.
    gfx::OutputDevice output;
    // The picture of the BGPic the display shows (its current set); owned
    // by the display when it made the BGPic itself.
    std::unique_ptr<gfx::Bitmap> picture;
    bool ownsPicture = true;
    void* bgpicRecord = nullptr;  // the shown BGPic object, when one is linked
    // The BGPic the display made from its fill, and its source picture: the
    // record is only taken for the display's own while it still holds that
    // picture (the script may have freed it, and memory gets reused).
    void* ownBGPic = nullptr;
    std::weak_ptr<gfx::Bitmap> ownPlanes;
    // The same for the scaled copy of a script's BGPic that ChangeDisplaySize
    // made (the script's BGPic itself stays as it was).
    void* scaledBGPic = nullptr;
    std::weak_ptr<gfx::Bitmap> scaledPlanes;
    std::unique_ptr<gfx::Bitmap> background, front;
    // The shown BGPic's mask and alpha channel (copies at the picture's
    // size; a picture the display made has neither). Either one shapes the
    // window; `windowShape` is the mask at the size the picture is shown
    // (the scale size when scaling) and limits every copy to the window.
    std::unique_ptr<gfx::Mask> pictureMask;
    std::unique_ptr<gfx::AlphaChannel> pictureAlpha;
    std::unique_ptr<gfx::Mask> windowShape;

    // Double buffering: back buffer (window size when autoscaling), drawing buffer.
    bool doubleBuffer = false, hardwareDoubleBuffer = false;
    std::unique_ptr<gfx::Bitmap> backBuffer, drawBuffer;
    DirtyList dirty;

    // Refresh batching (BeginRefresh).
    bool refreshMode = false;

    // Scaling.
    bool autoscale = false, layerScale = false, smooth = false;
    ScaleResult scale;  // scale size and letterbox margins (0 = none)
    // Layer scaling: scale size / BGPic size. The buffers then have the
    // scale size while the output keeps the BGPic's size (the script's
    // coordinates); layer rendering multiplies positions and sizes by these.
    double layerScaleX = 1.0, layerScaleY = 1.0;
    std::unique_ptr<gfx::Bitmap> scaledCache;
    bool ownResize = false;
    // With layer scaling, blits that are not layers (SAFEBLT straight into
    // the display) land in this BGPic-size copy of the background, which is
    // then scaled into the background buffer under the layers; it is the
    // output's bitmap then. Null without layer scaling.
    std::unique_ptr<gfx::Bitmap> canvas;

    Pointer* pointer = nullptr;
    bool pointerHidden = false;
    int32_t satellites = 0, asyncDrawObjects = 0, videosAttached = 0, sprites = 0;

    // The platform record.
    platform::WindowId window = 0;
    bool fullscreen = false;
    Margins screenMargins;     // a full screen larger than the display centres it
    Backfill backfill;                   // what the margins show
    std::unique_ptr<gfx::Bitmap> backdrop;  // the backfill at the window's size
    platform::FrameBorders borders;
    int32_t windowX = 0, windowY = 0;  // resolved position of the frame
    FramePacer pacer;

    int32_t bgpicWidth() const { return picture ? picture->width : settings.width; }
    int32_t bgpicHeight() const { return picture ? picture->height : settings.height; }
    // The inner size of the window: the scale size when one is set.
    int32_t windowWidth() const;
    int32_t windowHeight() const;
};

// The list of displays; guarded by one lock because the platform's input
// side reads it (window → display).
fw::ObjectList& displayList();
std::mutex& displayListLock();
Display* findDisplay(fw::ObjectRef ref);
Display* findDisplayById(int32_t id);
Display* displayOfWindow(platform::WindowId window);
Display* currentDisplay();

// Hooks of higher subsystems (BGPics, layers, sprites, the output selection).
struct DisplayHooks {
    // Ends a selection of a brush, BGPic, ... as output (EndSelect).
    void (*endSelection)() = nullptr;
    // The picture of a BGPic that a display is to show; null when not found.
    const gfx::Bitmap* (*bgpicPicture)(fw::ObjectRef ref, void*& record) = nullptr;
    // Composes the layers over the whole display after its buffers were made again.
    void (*recomposeLayers)(Display& display) = nullptr;
    // The display record is about to be deleted (what hangs on its address
    // goes with it; the notice comes without a VM).
    void (*displayGone)(const Display& display) = nullptr;
    // The display now shows `to` in place of `from` (ChangeDisplaySize's
    // scaled copy of a script's BGPic): what hangs on `from` follows it.
    void (*shownRecordReplaced)(const void* from, const void* to) = nullptr;
};
DisplayHooks& displayHooks();

// Creates display `id` (an existing one of that number is freed first,
// with FreeDisplay's checks). Returns 0 or an error code.
int32_t createDisplay(fw::ObjectIdArg id, const DisplaySettings& settings, Display*& out);
int32_t freeDisplay(Display& display);  // FreeDisplay's checks included
void freeAllDisplays();
int32_t openDisplay(Display& display, bool select);
int32_t closeDisplay(Display& display);
void selectDisplay(Display& display, bool activate);
int32_t activateDisplay(Display& display, bool toFront);
int32_t moveDisplay(Display& display, int32_t x, int32_t y);
int32_t showDisplay(Display& display);
int32_t hideDisplay(Display& display);
void setDisplayTitle(Display& display, const std::string& title);
int32_t changeDisplaySize(Display& display, int32_t width, int32_t height, bool smooth);
int32_t changeDisplayMode(Display& display, int32_t mode, int32_t width, int32_t height);
int32_t setDisplayAttributes(Display& display, const DisplaySettings& next);

// Regions without entries get their defaults; every region is clipped to the display.
void prepareRegions(DisplaySettings& settings, int32_t width, int32_t height);

// (Re)makes the buffers from the shown picture and refreshes the window.
int32_t rebuildBuffers(Display& display);
// The user resized the window of a display that scales: the picture is
// shown at the window's new inner size (keeping proportions when asked).
int32_t followWindowSize(Display& display, int32_t width, int32_t height);
// Re-links the output device to the display's buffers.
void linkOutput(Display& display);

}  // namespace disp
