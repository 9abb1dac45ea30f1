// The run sequence of the player: arguments, applet, main chunk, shutdown.
#include "runtime/player.h"

#include <memory>

#include "framework/debug_device.h"
#include "framework/error_codes.h"
#include "framework/error_table.h"
#include "platform/platform.h"
#include "runtime/applet_loader.h"
#include "runtime/arguments.h"
#include "runtime/launch_records.h"
#include "runtime/linked_marker.h"
#include "runtime/shutdown.h"
#include "runtime/status.h"

namespace rt {
namespace {

constexpr int kVersionMajor = 5;
constexpr int kVersionMinor = 3;

void printBanner() {
    printStatus("\x1b[1mLumivistaPlayer " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
                "\x1b[0m [AROS]\n");
    printStatus("Multimedia applets, played on Linux.\n\n");
}

std::string filePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fills both records from the command line and prepares the run.
int32_t parseArguments(LaunchOptions& options, AppletRecord& applet, int argc, char** argv) {
    if (int32_t err = platform::initPlatform()) return err;
    uint32_t markerOffset = linkedAppletOffset();
    bool linked = markerOffset != kMarkerUnlinked;
    options.programPath = platform::executablePath();
    std::string text = buildCommandText(argc, argv);
    if (int32_t err = parseCommandText(text, linked, options.programPath, options, applet)) return err;
    setStatusQuiet(options.quiet);
    fw::setDebugDevice(options.debugDevice);
    printBanner();
    return ERR_NONE;
}

int32_t runSequence(LaunchOptions& options, AppletRecord& applet, int argc, char** argv) {
    if (int32_t err = parseArguments(options, applet, argc, argv)) return err;
    if (!options.exportCommands.empty() || !options.exportConstants.empty() || !options.exportPlugins.empty())
        return ERR_NONE;

    uint32_t markerOffset = linkedAppletOffset();
    uint64_t appletBase = markerOffset == kMarkerUnlinked ? 0 : markerOffset;
    if (int32_t err = loadApplet(options, applet, appletBase)) return err;

    printStatus(fw::messageText(fw::MSG_COMPILING_SCRIPT) + "...");
    if (options.compileRequested) return ERR_PLAYERCOMP;
    printStatus(fw::messageText(fw::MSG_DONE) + "\n");

    std::string loading = fw::messageText(fw::MSG_LOADING_APPLET);
    loading.replace(loading.find("%s"), 2, filePart(options.appletPath));
    printStatus(loading + "\n");
    return ERR_NONE;
}

}  // namespace

int runPlayer(int argc, char** argv) {
    auto options = std::make_unique<LaunchOptions>();
    auto applet = std::make_unique<AppletRecord>();
    int32_t code = runSequence(*options, *applet, argc, argv);
    shutdownPlayer(code, *options, *applet);
    // A run that ended with a reported error exits non-zero, so that shells
    // and test runners can tell.
    return (code > 0 && code != ERR_USERABORT) ? 1 : 0;
}

}  // namespace rt
