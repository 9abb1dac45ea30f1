// Preloading the applet's objects and creating and opening its displays.
#include "runtime/preload.h"

#include <algorithm>
#include <cctype>

#include "base/error_codes.h"
#include "display/display.h"
#include "display/display_window.h"
#include "base/error_table.h"
#include "framework/args.h"
#include "framework/catalog.h"
#include "framework/error_context.h"
#include "framework/error_report.h"
#include "framework/registry.h"
#include "graphics/brush.h"
#include "graphics/picture.h"
#include "io/virtual_names.h"
#include "platform/backend.h"
#include "runtime/status.h"

namespace rt {
namespace {

// The display options that the declaration's flag bits produce.
const std::pair<uint32_t, const char*> kFlagOptions[] = {
    {0x1, "borderless"},       {0x2, "sizeable"},          {0x4, "fixed"},          {0x8, "nomodeswitch"},
    {0x10, "hidepointer"},     {0x20, "nohide"},           {0x80, "smoothscale"},   {0x800, "hidden"},
    {0x1000, "layers"},        {0x2000, "usequartz"},      {0x4000, "noclose"},     {0x8000, "keepproportions"},
    {0x10000, "fitscale"},     {0x40000, "keepscreenon"},  {0x80000, "hidefromtaskbar"},
    {0x100000, "hideoptionsmenu"}, {0x200000, "nohardwarescale"},
};

// Display and plugin declarations have no case here and, like any other kind without one, give
// null, which preloadObjects skips. The mixed-case spelling is what error texts show; callCommand
// lowercases its own copy for the lookup.
const char* commandOf(uint8_t kind) {
    switch (kind) {
    case DECL_BGPIC: return "LoadBGPic";
    case DECL_BRUSH: return "LoadBrush";
    case DECL_ANIM: return "LoadAnim";
    case DECL_SPRITE: return "LoadSprite";
    case DECL_MUSIC: return "OpenMusic";
    case DECL_SAMPLE: return "LoadSample";
    case DECL_BUTTON: return "CreateButton";
    case DECL_KEYDOWN: return "CreateKeyDown";
    case DECL_FILE: return "OpenFile";
    case DECL_FONT: return "OpenFont";
    case DECL_VIDEO: return "OpenVideo";
    default: return nullptr;
    }
}

// Fills the table on top of the stack and leaves it there. The start colour comes from fillColor,
// the same field that a BGPic's fill style 1 uses as its single colour.
void setGradientOptions(vm::VmState* L, const Declaration& d) {
    fw::setIntField(L, "gradientstyle", d.gradient.style);
    fw::setIntField(L, "gradientstartcolor", d.fillColor);
    fw::setIntField(L, "gradientendcolor", d.gradientEndColor);
    fw::setIntField(L, "gradientangle", d.gradientAngle);
    fw::setNumberField(L, "gradientcenterx", d.gradient.centerX);
    fw::setNumberField(L, "gradientcentery", d.gradient.centerY);
    fw::setNumberField(L, "gradientbalance", d.gradient.balance);
    fw::setNumberField(L, "gradientborder", d.gradient.border);
    // Without stops the gradientcolors key stays absent instead of holding an empty list.
    if (d.gradient.stops.empty()) return;
    // The index is taken before the next push, because the top moves with each one. The key goes
    // down before the new table, so the closing vmSetTable finds key and value in that order.
    int table = vm::vmGetTop(L);
    vm::vmPushString(L, "gradientcolors");
    vm::vmNewTable(L);
    int colors = vm::vmGetTop(L);
    // Stops are flattened into colour and position pairs counted from 0: stop 0 fills indices 0
    // and 1, stop 1 fills 2 and 3.
    for (size_t i = 0; i < d.gradient.stops.size(); ++i) {
        vm::vmPushNumber(L, d.gradient.stops[i].color);
        vm::vmRawSetIndex(L, colors, static_cast<int>(2 * i));
        vm::vmPushNumber(L, d.gradient.stops[i].position);
        vm::vmRawSetIndex(L, colors, static_cast<int>(2 * i + 1));
    }
    vm::vmSetTable(L, table);
}

// Adds one table per region, in a list counted from 0, to the table on top of the stack. With no
// regions the key is left out, so the command sees the option as not given.
void setRegions(vm::VmState* L, const char* key, const std::vector<Region>& regions) {
    if (regions.empty()) return;
    int table = vm::vmGetTop(L);
    vm::vmPushString(L, key);
    vm::vmNewTable(L);
    int list = vm::vmGetTop(L);
    for (size_t i = 0; i < regions.size(); ++i) {
        vm::vmNewTable(L);
        fw::setIntField(L, "type", regions[i].type);
        fw::setIntField(L, "x", regions[i].x);
        fw::setIntField(L, "y", regions[i].y);
        fw::setIntField(L, "width", regions[i].width);
        fw::setIntField(L, "height", regions[i].height);
        // Storing the region takes its table off the stack, so the list is on top again for the
        // next round and for the final vmSetTable.
        vm::vmRawSetIndex(L, list, static_cast<int>(i));
    }
    vm::vmSetTable(L, table);
}

// The name a loader opens: the linked data inside the applet, or the file.
std::string sourceName(const Declaration& d, const AppletRecord& applet) {
    // A data size of 0 marks an object that is not linked into the applet, so its plain name is
    // opened.
    if (d.dataSize == 0) return d.name;
    // The offset counts from the start of the applet, not of the file that carries it: with
    // appletBase 4096 and dataOffset 100 the chunk begins at 4196. A declaration's own appletPath
    // wins over the path of the loaded applet.
    return io::makeChunkName(applet.appletBase + d.dataOffset, d.dataSize, d.name,
                             d.appletPath.empty() ? applet.loadedPath : d.appletPath);
}

// Pushes the arguments of the declaration's command; returns their count.
int pushObjectArguments(vm::VmState* L, const Declaration& d, const AppletRecord& applet) {
    // The id comes first for each kind and is included in the counts returned below. A count must
    // equal the number of values pushed, since callCommand passes it straight to vmPCall.
    vm::vmPushNumber(L, d.id);
    if (d.kind == DECL_BUTTON) {
        for (int32_t v : {d.x, d.y, d.width, d.height}) vm::vmPushNumber(L, v);
        return 5;
    }
    if (d.kind == DECL_KEYDOWN) {
        vm::vmPushString(L, d.name.c_str());
        return 2;
    }
    // Buttons and key handlers have returned by now; the kinds that remain open a source, either
    // linked data or a file.
    std::string source = sourceName(d, applet);
    vm::vmPushString(L, source.c_str());
    if (d.kind == DECL_FILE) {
        vm::vmPushNumber(L, 1005);  // MODE_READ
        return 3;
    }
    if (d.kind == DECL_FONT) {
        vm::vmPushNumber(L, d.arg1);
        if (!d.arg2) return 3;
        vm::vmNewTable(L);
        // The low 16 bits of arg2 hold the engine and bit 16 the cache switch: 0x10002 gives
        // engine 2 and cache 1. An arg2 of 0 has already returned without a table.
        if (d.arg2 & 0xFFFF) fw::setIntField(L, "engine", d.arg2 & 0xFFFF);
        if (d.arg2 & 0x10000) fw::setIntField(L, "cache", 1);
        return 4;
    }
    if (d.kind == DECL_MUSIC || d.kind == DECL_SAMPLE || d.kind == DECL_VIDEO) return 2;
    // Only BGPics, brushes, anims and sprites get this far. Their third argument is an option
    // table, which each block below extends for the kinds it applies to.
    vm::vmNewTable(L);
    // -1 stands for no transparent colour, so the key is left out then; other values are passed as
    // an unsigned colour.
    if (d.arg1 != -1) fw::setIntField(L, "transparency", static_cast<uint32_t>(d.arg1));
    fw::setIntField(L, "loadalpha", d.arg2);
    if (d.kind == DECL_BGPIC) {
        // Fill style 0 writes no fill keys. The other styles add only the fields that belong to
        // them.
        if (d.fillStyle != 0) {
            fw::setIntField(L, "fillstyle", d.fillStyle);
            if (d.fillStyle == 1) fw::setIntField(L, "fillcolor", d.fillColor);
            if (d.fillStyle == 2) setGradientOptions(L, d);
            if (d.fillStyle == 3) {
                fw::setIntField(L, "texturebrush", d.textureBrush);
                fw::setIntField(L, "texturex", d.textureX);
                fw::setIntField(L, "texturey", d.textureY);
            }
        }
    } else {
        fw::setIntField(L, "width", d.width);
        fw::setIntField(L, "height", d.height);
        fw::setIntField(L, "x", d.x);
        fw::setIntField(L, "y", d.y);
    }
    if (d.kind == DECL_BRUSH) {
        if (d.globalAlpha != -1) fw::setIntField(L, "globalalpha", d.globalAlpha);
        fw::setIntField(L, "hardware", d.hardware);
    }
    if (d.kind == DECL_ANIM || d.kind == DECL_SPRITE) {
        fw::setIntField(L, "frames", d.frames);
        fw::setIntField(L, "fpr", d.framesPerRow);
    }
    if (d.kind == DECL_ANIM) {
        fw::setIntField(L, "fromdisk", d.fromDisk);
        fw::setIntField(L, "skiploopframes", d.skipLoopFrames);
        fw::setIntField(L, "deinterlace", d.deinterlace);
    }
    if (d.kind == DECL_BGPIC || d.kind == DECL_BRUSH) {
        fw::setIntField(L, "scalewidth", d.scaleWidth);
        fw::setIntField(L, "scaleheight", d.scaleHeight);
        fw::setIntField(L, "smoothscale", d.smoothScale);
    }
    // Both cache keys use the declared name, not the source string built above, so they stay the
    // same whether the data is linked or in a file.
    if (d.cache) {
        fw::setStringField(L, "cache", d.name);
        fw::setIntField(L, "cachealpha", d.cacheAlpha);
    }
    if (d.cachedLoad) fw::setStringField(L, "cachedload", d.name);
    return 3;
}

// `desktop`: display 1 of an applet in desktop mode, which has the desktop's
// size; a BGPic 1 it would show is refused by CreateDisplay instead.
int pushDisplayArguments(vm::VmState* L, const Declaration& d, bool bgpic1Declared, bool desktop) {
    // The stack ends as id and option table, the two arguments that CreateDisplay is called with.
    vm::vmPushNumber(L, d.id);
    vm::vmNewTable(L);
    fw::setStringField(L, "title", d.title);
    fw::setIntField(L, "x", d.displayX);
    fw::setIntField(L, "y", d.displayY);
    // The field is unsigned but may carry a negative value merged from the command line: -50 is
    // stored as 4294967246, and the cast turns it back into -50. Zero means not set and writes no
    // key.
    if (d.scaleWidth) fw::setIntField(L, "scalewidth", static_cast<int32_t>(d.scaleWidth));
    if (d.scaleHeight) fw::setIntField(L, "scaleheight", static_cast<int32_t>(d.scaleHeight));
    if (d.flags & DF_ACTIVE) fw::setIntField(L, "active", 1);
    // The look and size come from one of three sources: the BGPic that the declaration names,
    // BGPic 1 for display 1 when one is declared, or an explicit size with a fill. Only the last
    // branch writes width, height and fill keys.
    if (d.flags & DF_BGPIC) {
        fw::setIntField(L, "bgpic", d.bgpic);
    } else if (d.id == 1 && bgpic1Declared && !desktop) {
        fw::setIntField(L, "bgpic", 1);
    } else {
        int width = d.displayWidth, height = d.displayHeight;
        // In desktop mode the screen size replaces the declared width and height.
        if (desktop) platform::activeBackend().window().screenSize(width, height);
        fw::setIntField(L, "width", width);
        fw::setIntField(L, "height", height);
        // A display without a fill style gets style 1, whose colour is written by the last branch
        // below.
        fw::setIntField(L, "fillstyle", d.fillStyle ? d.fillStyle : 1);
        if (d.fillStyle == 2) setGradientOptions(L, d);
        else if (d.fillStyle == 3) {
            fw::setIntField(L, "texturebrush", d.textureBrush);
            fw::setIntField(L, "texturex", d.textureX);
            fw::setIntField(L, "texturey", d.textureY);
        } else {
            fw::setIntField(L, "color", d.color);
        }
    }
    // Each bit is tested by itself, so flags of 0x5 set both borderless and fixed. Clear bits
    // write no key rather than a 0.
    for (const auto& [bit, key] : kFlagOptions)
        if (d.flags & bit) fw::setIntField(L, key, 1);
    // Both lines write the same key, so layer scaling wins when both flags are set.
    if (d.flags & DF_AUTOSCALE) fw::setIntField(L, "scalemode", 1);
    if (d.flags & DF_LAYERSCALE) fw::setIntField(L, "scalemode", 2);
    setRegions(L, "dragregion", d.dragRegions);
    setRegions(L, "sizeregion", d.sizeRegions);
    if (desktop) fw::setIntField(L, "private2", 1);
    if (!d.pubScreen.empty()) fw::setStringField(L, "pubscreen", d.pubScreen);
    fw::setIntField(L, "orientation", d.orientation);
    return 2;
}

// Calls the global command `name` with the arguments that `push` leaves on
// the stack, as the declaration at `line`.
template <typename Push>
int32_t callCommand(vm::VmState* L, const char* name, uint32_t line, Push push) {
    // Quiet mode is switched on again before each command, in case an earlier one changed it.
    // preloadObjects puts the user's choice back after the last.
    fw::setRuntimeOption(L, fw::RTO_QUIET, 1);
    fw::setCurrentLine(L, static_cast<int>(line));
    fw::setCurrentCommand(name);
    // The loaded main chunk waits below on the stack.
    const int base = vm::vmGetTop(L);
    // The lookup in the globals uses the lowercase name, while errors keep the spelling passed in.
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    vm::vmPushString(L, lower.c_str());
    vm::vmGetTable(L, vm::GLOBALS_INDEX);
    if (vm::vmType(L, -1) != vm::VT_FUNCTION) {
        // A kind whose library is not part of this player yet: say so.
        vm::vmSetTop(L, base);
        fw::setErrorText(name);
        return ERR_UNKNOWNCMD;
    }
    // The arguments are pushed only now, because they must lie above the function that vmPCall is
    // to call.
    int count = push();
    int32_t err = vm::vmPCall(L, count, 0, 0);
    // Drops whatever the call left behind, such as an error value, so the main chunk is on top
    // again before the next command.
    vm::vmSetTop(L, base);
    // After a failure the command name stays set, so that a report can still name the command that
    // failed.
    if (!err) fw::setCurrentCommand("----");
    return err;
}

}  // namespace

void applyCommandLineDisplay(const AppletRecord& applet, Declaration& display) {
    // A locked applet ignores both the flags and the scale size.
    if (applet.settingsLocked) return;
    // Bits in flagMask were decided by the declaration and are kept as they are, even when off.
    // With displayFlags 0x3 and flagMask 0x1 only 0x2 is added. The merge can set flags but never
    // clears one.
    display.flags |= applet.displayFlags & ~display.flagMask;
    if (display.scaleWidth == 0) display.scaleWidth = static_cast<uint32_t>(applet.scaleWidth);
    if (display.scaleHeight == 0) display.scaleHeight = static_cast<uint32_t>(applet.scaleHeight);
}

int32_t preloadObjects(vm::VmState* L, const LaunchOptions& options, AppletRecord& applet) {
    // These are gathered before any command runs, because display 1 may be declared ahead of BGPic
    // 1. The same pass finds a plugin declaration before any object has been created.
    bool display1 = false, bgpic1 = false;
    for (const Declaration& d : applet.declarations) {
        if (d.kind == DECL_DISPLAY && d.id == 1) display1 = true;
        if (d.kind == DECL_BGPIC && d.id == 1) bgpic1 = true;
        if (d.kind == DECL_PLUGIN) {
            // Plugins are not loaded by this player yet: a required one is missing.
            fw::setCurrentLine(L, static_cast<int>(d.line));
            fw::setErrorText(d.name);
            return ERR_REQUIREPLUGIN;
        }
    }
    // Added after the loop, since growing the vector while iterating over it would invalidate the
    // iterators. It comes before the merge, so the default display gets the command line's options
    // too.
    if (!display1) applet.declarations.push_back(defaultDisplayDeclaration());
    for (Declaration& d : applet.declarations)
        if (d.kind == DECL_DISPLAY) applyCommandLineDisplay(applet, d);

    fw::setRuntimeOption(L, fw::RTO_PRELOADING, 1);
    fw::setRuntimeOption(L, fw::RTO_REPORTPOSITION, 1);
    int32_t err = ERR_NONE;
    // Objects come before displays whatever their order in the applet, because a display's options
    // can refer to a BGPic or a texture brush by id.
    for (const Declaration& d : applet.declarations) {
        if (d.kind == DECL_DISPLAY || d.kind == DECL_PLUGIN) continue;
        const char* name = commandOf(d.kind);
        if (!name) continue;
        // The first error ends the loop and also skips the display pass.
        if ((err = callCommand(L, name, d.line, [&] { return pushObjectArguments(L, d, applet); }))) break;
    }
    if (!err)
        for (const Declaration& d : applet.declarations) {
            if (d.kind != DECL_DISPLAY) continue;
            if ((err = callCommand(L, "CreateDisplay", d.line, [&] { return pushDisplayArguments(L, d, bgpic1, applet.flag7 && d.id == 1); })))
                break;
        }
    // Reached after success and failure alike, so the preloading state does not outlast this
    // function.
    fw::setRuntimeOption(L, fw::RTO_PRELOADING, 0);
    gfx::clearPictureCache();  // shared decodes serve the declarations only
    // On an error the quiet and position options keep their preloading values, and the
    // declarations are kept.
    if (err) return err;
    fw::setRuntimeOption(L, fw::RTO_QUIET, options.quiet ? 1 : 0);
    fw::setRuntimeOption(L, fw::RTO_REPORTPOSITION, 0);
    applet.declarations.clear();
    return ERR_NONE;
}

namespace {

// The full-screen size for display 1: the size asked on the command line,
// else the smallest screen mode that holds the display, else the desktop.
void fullScreenSize(const AppletRecord& applet, const disp::Display& d, int& width, int& height) {
    platform::WindowSystem& w = platform::activeBackend().window();
    // The desktop size is the fallback: it stays in place when no screen mode is large enough.
    w.screenSize(width, height);
    // Both sizes must be given; a width alone is ignored.
    if (applet.screenWidth > 0 && applet.screenHeight > 0) {
        width = applet.screenWidth;
        height = applet.screenHeight;
        return;
    }
    int64_t best = -1;
    for (const platform::ScreenMode& m : w.screenModes()) {
        if (m.width < d.windowWidth() || m.height < d.windowHeight()) continue;
        // Widened to 64 bits before multiplying. For an 800x600 display, 640x480 is skipped, and
        // 1024x768 (786432 pixels) beats 1920x1080 (2073600). Between equal areas the first one
        // listed stays.
        int64_t area = int64_t{m.width} * m.height;
        if (best < 0 || area < best) {
            best = area;
            width = m.width;
            height = m.height;
        }
    }
}

// The picture of a texture or picture backfill: a brush of the applet or a file.
int32_t backfillPicture(const Backfill& from, std::shared_ptr<const gfx::Bitmap>& bitmap,
                        std::shared_ptr<const gfx::Mask>* mask) {
    std::unique_ptr<gfx::Bitmap> picture;
    // A file name takes precedence over the brush id.
    if (!from.pictureFile.empty()) {
        gfx::Picture loaded;
        if (int32_t err = gfx::loadPictureFile(from.pictureFile, false, loaded)) {
            fw::setErrorText(from.pictureFile);
            return err;
        }
        picture = std::move(loaded.bitmap);
    } else {
        gfx::Brush* brush = gfx::findBrush({static_cast<int32_t>(from.brushId), nullptr});
        if (!brush || !brush->bitmap) {
            fw::setErrorNumber(from.brushId);
            return ERR_FINDBRUSH;
        }
        // The backfill takes its own copy, so it does not depend on the brush being kept or left
        // unchanged.
        picture = gfx::copyBitmap(*brush->bitmap);
        if (!picture) return ERR_MEM;
    }
    // Texture backfills pass no mask pointer, so their transparent colour is ignored. The mask
    // must be made before the picture is moved out below. The outputs are written only once
    // nothing more can fail.
    if (mask && from.transparentColor != -1) {
        std::shared_ptr<gfx::Mask> made = gfx::maskFromColor(*picture, static_cast<uint32_t>(from.transparentColor));
        if (!made) return ERR_MEM;
        *mask = std::move(made);
    }
    bitmap = std::move(picture);
    return ERR_NONE;
}

// The command line's (or the applet's) backfill for the first display's margins.
int32_t makeBackfill(const Backfill& from, disp::Backfill& to) {
    // -1, no colour given, becomes black, and other values keep their low 24 bits: 0xFF112233
    // becomes 0x112233.
    auto colour = [](int64_t c) { return c == -1 ? 0u : static_cast<uint32_t>(c) & 0xFFFFFF; };
    // Resets what the display held before, so kinds without a case below keep the default kind and
    // only carry the two colours.
    to = {};
    to.startColor = colour(from.startColor);
    to.endColor = colour(from.endColor);
    switch (from.kind) {
    case BF_GRADIENT: to.kind = disp::BACKFILL_GRADIENT; return ERR_NONE;
    case BF_TEXTURE:
        to.kind = disp::BACKFILL_TEXTURE;
        return backfillPicture(from, to.texture, nullptr);
    case BF_PICTURE:
        to.kind = disp::BACKFILL_PICTURE;
        to.x = static_cast<int32_t>(from.x);
        to.y = static_cast<int32_t>(from.y);
        to.scalePicture = from.scalePicture;
        return backfillPicture(from, to.picture, &to.pictureMask);
    default: return ERR_NONE;
    }
}

int32_t prepareDisplayOne(const AppletRecord& applet, disp::Display& d) {
    // The backfill is set before the display mode is changed, and a picture that cannot be loaded
    // stops display 1 from opening.
    if (int32_t err = makeBackfill(applet.backfill, d.backfill)) return err;
    switch (applet.displayMode) {
    case DM_FULLSCREEN:
    case DM_FULLSCREEN_MANUAL:
    case DM_OWNSCREEN: {
        int w = 0, h = 0;
        fullScreenSize(applet, d, w, h);
        return disp::changeDisplayMode(d, 2, w, h);
    }
    case DM_FAKEFULLSCREEN: {
        // A borderless window over the whole desktop with the display centred.
        int w = 0, h = 0;
        platform::activeBackend().window().screenSize(w, h);
        // Centring uses the BGPic's unscaled size, so it is left out when a scale width is set.
        if (d.scale.width == 0) d.screenMargins = disp::centredMargins(w, h, d.bgpicWidth(), d.bgpicHeight());
        d.settings.flags |= disp::DISP_BORDERLESS;
        d.settings.x = d.settings.y = 0;
        return ERR_NONE;
    }
    default:
        if (applet.hideTitleBar == 1) d.settings.flags |= disp::DISP_BORDERLESS;
        return ERR_NONE;
    }
}

}  // namespace

int32_t openDisplays(const AppletRecord& applet) {
    printStatus(fw::messageText(base::MSG_PREPARING_DISPLAY) + "...");
    // The displays are collected first, so the loop below does not depend on the list links while
    // displays are being changed and opened. The cast relies on the object header standing at the
    // start of Display.
    std::vector<disp::Display*> displays;
    for (fw::ObjectHeader* h = disp::displayList().head; h; h = h->next)
        displays.push_back(reinterpret_cast<disp::Display*>(h));
    for (disp::Display* d : displays) {
        // Display 1 counts as first only when its handle is null, that is, when the number is what
        // identifies it.
        bool first = d->header.id == 1 && !d->header.handle;
        if (first)
            if (int32_t err = prepareDisplayOne(applet, *d)) return err;
        // Tested after prepareDisplayOne, so a hidden display 1 still gets its mode and backfill
        // and becomes the current display, without being opened.
        if (d->settings.flags & disp::DISP_HIDDEN) {
            if (first) disp::selectDisplay(*d, false);
            continue;
        }
        // An error leaves the remaining displays unopened and the closing status text unprinted.
        if (int32_t err = disp::openDisplay(*d, first)) return err;
    }
    printStatus(fw::messageText(base::MSG_DONE) + "\n" + fw::messageText(base::MSG_AND_ACTION) + "\n");
    return ERR_NONE;
}

}  // namespace rt
