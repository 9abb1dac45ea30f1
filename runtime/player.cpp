// The run sequence of the player: arguments, applet, main chunk, shutdown.
#include "runtime/player.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "framework/catalog.h"
#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "base/memory_budget.h"
#include "events/event_service.h"
#include "events/input_state.h"
#include "framework/error_context.h"
#include "base/error_table.h"
#include "framework/objects.h"
#include "framework/registry.h"
#include "platform/backend.h"
#include "platform/os/filesystem.h"
#include "platform/os/stop_signals.h"
#include "platform/os/system_info.h"
#include "platform/platform.h"
#include "runtime/applet_loader.h"
#include "runtime/arguments.h"
#include "runtime/launch_records.h"
#include "runtime/libraries.h"
#include "runtime/linked_marker.h"
#include "runtime/preload.h"
#include "runtime/shutdown.h"
#include "runtime/status.h"
#include "vm/vm.h"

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

// Runs on a new script line while the platform has messages waiting (the
// gate): the event system moves them into its queue. A termination request
// (SIGTERM, SIGHUP, SIGINT) ends the script here too, so the run goes
// through the shutdown path like a script that ends itself.
void lineHook(vm::VmState* L, vm::VmDebug*) {
    events::serviceLineHook(L);
    if (platform::stopSignalReceived()) vm::vmRequestEnd(L, 1);
}

// A termination request also ends waits (WaitEvent, Wait) as a quit from the
// window system does; the platform can be woken once it has started. The
// signal thread wakes under the lock, so the shutdown cannot begin between
// its check and its wake (a wake then would start the platform's event
// system again behind the shutdown).
std::mutex gWakeLock;
bool gPlatformStarted = false;

void setPlatformStarted(bool started) {
    std::lock_guard<std::mutex> hold(gWakeLock);
    gPlatformStarted = started;
}

void stopRequested(int) {
    events::requestQuit();
    std::lock_guard<std::mutex> hold(gWakeLock);
    if (gPlatformStarted) platform::activeBackend().input().wake();
}

// Fills both records from the command line, then prepares the VM: records
// in the registry, error handling, the command libraries.
int32_t parseArguments(vm::VmState* L, LaunchOptions& options, AppletRecord& applet, int argc, char** argv) {
    if (int32_t err = platform::initPlatform()) return err;
    fw::openMessageCatalog();
    fw::addShutdownStep(fw::ShutdownStage::Catalog, [] { fw::installMessageCatalog(nullptr); });
    bool linked = linkedAppletOffset() != kMarkerUnlinked;
    options.programPath = platform::executablePath();
    std::string text = buildCommandText(argc, argv);
    if (int32_t err = parseCommandText(text, linked, options.programPath, options, applet)) return err;
    setStatusQuiet(options.quiet);
    fw::setDebugDevice(options.debugDevice);
    printBanner();

    vm::vmSetRegistryPointer(L, "applet", &applet);
    vm::vmSetRegistryPointer(L, "clargs", &options);
    vm::vmPushRegistryTable(L, "inclevels");
    fw::setIntField(L, "count", 0);
    vm::vmSetTop(L, 0);
    fw::installErrorHandling(L);
    fw::setRuntimeOption(L, fw::RTO_QUIET, options.quiet ? 1 : 0);
    return registerLibraries(L);
}

// Publishes what the applet loader read: labels, the applet's constants and
// the line map; "script" says that positions come from the line map.
void publishApplet(vm::VmState* L, const AppletRecord& applet) {
    vm::vmPushString(L, "script");
    vm::vmPushString(L, ":none:");
    vm::vmRawSet(L, vm::REGISTRY_INDEX);
    vm::vmPushRegistryTable(L, "labels");
    for (const auto& [name, value] : applet.labels) fw::setIntField(L, name.c_str(), value);
    vm::vmSetTop(L, 0);
    for (const auto& c : applet.userConstants)
        fw::registerConstant(L, c.name, true, c.number, c.isText ? c.text.c_str() : nullptr);
    fw::setSourceFiles(applet.sourceFiles);
}

int32_t exportRequested(vm::VmState* L, const LaunchOptions& options) {
    if (!options.exportCommands.empty())
        if (int32_t err = fw::exportCommands(options.exportCommands)) return err;
    if (!options.exportConstants.empty())
        if (int32_t err = fw::exportConstants(L, options.exportConstants)) return err;
    return ERR_NONE;
}

// The budget that the VM's heap and the big buffers share: MEMORYBUDGET,
// else $LV_MEMORY_BUDGET, else a share of the machine's memory, so that a
// runaway script ends with "Out of memory!" before the system kills it.
void applyMemoryBudget(const LaunchOptions& options) {
    uint64_t bytes = options.memoryBudget;
    std::string text;
    if (bytes == 0 && platform::getEnvironment("LV_MEMORY_BUDGET", text) && !base::parseMemoryBudget(text.c_str(), bytes))
        bytes = 0;
    if (bytes == 0) bytes = base::defaultMemoryBudget(platform::physicalMemoryBytes());
    base::setMemoryBudget(bytes);
}

int32_t runSequence(vm::VmState* L, LaunchOptions& options, AppletRecord& applet, int argc, char** argv) {
    if (int32_t err = parseArguments(L, options, applet, argc, argv)) return err;
    setPlatformStarted(true);
    if (platform::stopSignalReceived()) stopRequested(0);  // arrived while starting up
    applyMemoryBudget(options);
    if (!options.exportCommands.empty() || !options.exportConstants.empty() || !options.exportPlugins.empty())
        return exportRequested(L, options);

    uint32_t markerOffset = linkedAppletOffset();
    uint64_t appletBase = markerOffset == kMarkerUnlinked ? 0 : markerOffset;
    int32_t loaded = loadApplet(options, applet, appletBase);
    publishApplet(L, applet);
    if (loaded) return loaded;

    printStatus(fw::messageText(base::MSG_COMPILING_SCRIPT) + "...");
    fw::setRuntimeOption(L, fw::RTO_REPORTPOSITION, 1);
    int32_t err = vm::vmLoadBuffer(L, reinterpret_cast<const char*>(applet.bytecode.data()), applet.bytecode.size(), "?");
    fw::setRuntimeOption(L, fw::RTO_REPORTPOSITION, 0);
    if (err) return err;
    if (options.compileRequested) return ERR_PLAYERCOMP;
    vm::vmShared(L).lineHookGate = &platform::messagesPendingFlag();
    vm::vmSetHook(L, lineHook, vm::VM_MASKLINE, 0);
    printStatus(fw::messageText(base::MSG_DONE) + "\n");

    std::string loading = fw::messageText(base::MSG_LOADING_APPLET);
    loading.replace(loading.find("%s"), 2, filePart(options.appletPath));
    printStatus(loading + "\n");

    if (int32_t preload = preloadObjects(L, options, applet)) return preload;
    if (int32_t opened = openDisplays(applet)) return opened;
    fw::setRuntimeOption(L, fw::RTO_REPORTPOSITION, 1);
    return vm::vmPCall(L, 0, 0, 0);
}

}  // namespace

namespace {

constexpr int kUsageStatus = 2;

void printUsage() {
    printf("LumivistaPlayer %d.%d: plays Lumivista applets.\n\n"
           "usage: lumivista APPLET [options] [script arguments]\n\n"
           "display:  -window -fullscreen -fakefullscreen -ownscreen -scrwidth N -scrheight N -depth N\n"
           "          -borderless -sizeable -fixed -nohide -hidepointer -nomodeswitch -hidetitlebar\n"
           "          -pubscreen NAME\n"
           "scaling:  -autoscale | -layerscale, -scalewidth N[%%] -scaleheight N[%%] -smoothscale\n"
           "          -keepproportions -fitscale\n"
           "backfill: -backfill color|gradient|texture|picture -startcolor $RRGGBB -endcolor $RRGGBB\n"
           "          -brush ID | -brushfile FILE -scalepicture -picxpos N -picypos N -pictrans $RRGGBB\n"
           "sound:    -nosound -mastervolume 0..64\n"
           "other:    -quiet -debugdevice @stdout -backend sdl|null (or LV_BACKEND=sdl|null)\n"
           "          -exportcommands FILE -exportconstants FILE -scriptalias NAME\n"
           "          --version, -h, --help\n\n"
           "Documentation: the docs/ folder of the LumivistaPlayer sources (docs/displays.md for displays).\n",
           kVersionMajor, kVersionMinor);
}

// The Linux conventions for a player started without an applet of its
// own: no arguments or -h/--help print the usage, --version the version.
// An applet linked to the executable keeps every argument for itself.
bool handledConventionalArguments(int argc, char** argv, int& status) {
    if (linkedAppletOffset() != kMarkerUnlinked) return false;
    bool help = argc <= 1, version = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "--help")) help = true;
        if (!std::strcmp(argv[i], "--version")) version = true;
    }
    if (help) {
        printUsage();
        status = kUsageStatus;
        return true;
    }
    if (version) {
        printf("LumivistaPlayer %d.%d\n", kVersionMajor, kVersionMinor);
        status = 0;
        return true;
    }
    return false;
}

}  // namespace

int runPlayer(int argc, char** argv) {
    int conventionalStatus = 0;
    if (handledConventionalArguments(argc, argv, conventionalStatus)) return conventionalStatus;
    platform::installStopSignals(stopRequested);
    auto options = std::make_unique<LaunchOptions>();
    auto applet = std::make_unique<AppletRecord>();
    vm::VmState* L = vm::vmNewState();
    if (!L) {
        printf("Not enough memory.\n");
        return 0;
    }
    addShutdownStep(ShutdownStage::FrameworkLists, [] {
        fw::clearRuntimeOptionHandlers();
        fw::clearLibraryEntries();
        fw::clearRegisteredErrors();
        fw::clearObjectRegistry();
    });
    addShutdownStep(ShutdownStage::VirtualMachine, [L] {
        vm::vmClose(L);
        fw::resetErrorContext();
    });
    setReportPositionProvider([L] { return fw::errorPosition(L); });
    int32_t code = runSequence(L, *options, *applet, argc, argv);
    setPlatformStarted(false);  // a late request must not wake a platform being shut down
    shutdownPlayer(code, *options, *applet);
    // A run that ended with a reported error exits non-zero, so that shells
    // and test runners can tell.
    return (code > 0 && code != ERR_USERABORT) ? 1 : 0;
}

}  // namespace rt
