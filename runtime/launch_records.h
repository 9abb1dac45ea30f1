// The two start-up records that live for the whole run: the command-line
// settings (LaunchOptions) and what the applet delivered (AppletRecord).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/error_context.h"
#include "io/virtual_names.h"
#include "runtime/declaration.h"

namespace rt {

// An unrecognised command-line option, kept for the script.
struct ScriptArgument {
    std::string name;   // without the leading "-"
    bool hasValue = false;
    std::string value;
};

// EXETYPE bits.
enum ExeType : uint32_t {
    EXE_CLASSIC = 0x1, EXE_CLASSIC881 = 0x2, EXE_MORPHOS = 0x4, EXE_AMIGAOS4 = 0x8, EXE_WARPOS = 0x10,
    EXE_AROS = 0x20, EXE_APPLET = 0x40, EXE_WIN32 = 0x80, EXE_WIN32CONSOLE = 0x100, EXE_LINUX = 0x200,
    EXE_MACOS = 0x400, EXE_MACOS86 = 0x800, EXE_ANDROID = 0x1000, EXE_IOS = 0x2000, EXE_LINUXPPC = 0x4000,
};

// Display flags shared by the command line and display declarations.
enum DisplayFlag : uint32_t {
    DF_BORDERLESS = 0x1, DF_SIZEABLE = 0x2, DF_FIXED = 0x4, DF_NOMODESWITCH = 0x8, DF_HIDEPOINTER = 0x10,
    DF_NOHIDE = 0x20, DF_AUTOSCALE = 0x40, DF_SMOOTHSCALE = 0x80, DF_LAYERSCALE = 0x100, DF_BGPIC = 0x200,
    DF_ACTIVE = 0x400, DF_KEEPPROPORTIONS = 0x8000, DF_FITSCALE = 0x10000,
};

enum DisplayMode : int32_t {
    DM_NOTSET = 0, DM_WINDOW = 1, DM_FULLSCREEN = 2, DM_ASK = 3, DM_FULLSCREEN_MANUAL = 4, DM_OWNSCREEN = 5,
    DM_FAKEFULLSCREEN = 6,
};

enum BackfillKind : int32_t { BF_NONE = 0, BF_COLOR = 1, BF_GRADIENT = 2, BF_TEXTURE = 3, BF_PICTURE = 4 };

struct Backfill {
    int32_t kind = BF_NONE;
    int64_t startColor = -1;
    int64_t endColor = -1;
    int64_t x = -100000;  // centred
    int64_t y = -100000;
    int64_t brushId = 0;
    bool scalePicture = false;
    int64_t transparentColor = -1;
    std::string pictureFile;
    uint8_t extra = 0;  // the further byte of applet record 17
};

struct LaunchOptions {
    bool isApplet = false;
    std::string appletPath;
    std::string programPath;
    std::string compileOutput;
    std::string scriptAlias;
    std::string scriptName;
    bool quiet = false;
    bool noSound = false;
    int32_t masterVolume = 30;
    bool compileRequested = false;
    uint32_t exeTypes = EXE_AROS;
    std::string errorText;
    bool compress = false, overwrite = false, lockSettings = false;
    int32_t videoFps = 50;
    int32_t videoQuality = 90;
    std::vector<ScriptArgument> scriptArguments;

    // Process-wide settings of the command line.
    std::string debugDevice;  // "@stdout", "@serial", "@rexx:..."; empty when not given
    std::string exportCommands, exportConstants, exportPlugins;
    std::vector<std::string> skipPlugins;
    std::string pubScreen;
    std::string private3;
    std::string linkFiles, linkFonts;
    std::vector<std::string> iconPaths;  // the seven ICON options as full paths
    int32_t wpaMode = 1;
    std::string cxKey;
    bool softTimer = false;
    uint64_t memoryBudget = 0;  // bytes from MEMORYBUDGET; 0 when not given
};

using SourceFileEntry = fw::SourceFileEntry;

struct AppletRecord {
    std::vector<uint8_t> bytecode;
    std::string appInfo[5];
    std::vector<Declaration> declarations;
    std::vector<SourceFileEntry> sourceFiles;
    std::vector<io::LinkedFileEntry> linkedFiles;  // offsets absolute in their container
    bool settingsLocked = false;
    bool flag7 = false;
    uint32_t displayFlags = 0;
    int32_t screenWidth = -1, screenHeight = -1, screenDepth = -1;
    int32_t scaleWidth = 0, scaleHeight = 0;  // negative: percentage
    Backfill backfill;
    int32_t displayMode = DM_NOTSET;
    int32_t hideTitleBar = -1;
    uint32_t runtimeFlags = 0;  // record 32; bit 0: low-resolution software timer

    // What the applet loader read besides the records above.
    std::vector<std::pair<std::string, uint32_t>> labels;
    struct UserConstant {
        std::string name;
        bool isText = false;
        double number = 0;
        std::string text;
    };
    std::vector<UserConstant> userConstants;
    uint8_t versionMajor = 0, versionMinor = 0;
    uint64_t appletBase = 0;  // file offset of the magic
    std::string loadedPath;   // the file actually read (the decompressed copy for "LVZ")
};

}  // namespace rt
