// The shutdown path and the final error report.
#include "runtime/shutdown.h"

#include "framework/debug_device.h"
#include "base/error_codes.h"
#include "base/error_table.h"
#include "platform/platform.h"
#include "runtime/status.h"
#include "runtime/temp_files.h"

namespace rt {
namespace {

// A static inside a function is built on first use, so the provider can be set even while other
// files' static objects are being initialised.
std::function<fw::ReportPosition()>& positionProvider() {
    static std::function<fw::ReportPosition()> provider;
    return provider;
}

}  // namespace

void setReportPositionProvider(std::function<fw::ReportPosition()> provider) {
    positionProvider() = std::move(provider);
}

// Keeps the message in the options and shows it on one channel: the debug device if there is one,
// otherwise a message box.
void reportRunError(int32_t code, LaunchOptions& options) {
    std::string message = fw::formatError(code);
    // Only the stored copy is cut to 2047 characters; the text shown below is complete.
    options.errorText = message.substr(0, 2047);
    // Without a provider the position is default-built and the report is composed from that.
    fw::ReportPosition position = positionProvider() ? positionProvider()() : fw::ReportPosition{};
    if (fw::hasDebugDevice()) {
        // A known position gives a line such as "main:12: message"; otherwise the general error
        // word takes the place of file and line.
        std::string text = position.known && !position.file.empty()
                               ? position.file + ":" + std::to_string(position.line) + ": " + message + "\n"
                               : fw::messageText(base::MSG_ERROR) + ": " + message + "\n";
        fw::writeDebugText(text);
    } else {
        platform::showMessageBox("LumivistaPlayer", fw::composeReportText(message, position));
    }
}

// The stages run in ascending groups, with the run's own data released between them.
void shutdownPlayer(int32_t code, LaunchOptions& options, AppletRecord& applet) {
    options.iconPaths.clear();
    fw::runShutdownStages(ShutdownStage::StatusConsole, ShutdownStage::SamplesAndMusic);
    options.scriptArguments.clear();
    options.exportCommands.clear();
    options.exportConstants.clear();
    options.exportPlugins.clear();
    options.skipPlugins.clear();
    // Closes an unfinished progress line, so the report starts on a new one.
    endStatusLine();
    // Zero and negative codes are not errors and report nothing. The report comes before the
    // source file list is cleared and the later stages run, so a position provider may still use
    // them.
    if (code > 0 && code != ERR_USERABORT) reportRunError(code, options);
    fw::runShutdownStages(ShutdownStage::FrameworkLists, ShutdownStage::FrameworkLists);
    applet.bytecode.clear();
    applet.declarations.clear();
    applet.sourceFiles.clear();
    applet.linkedFiles.clear();
    fw::runShutdownStages(ShutdownStage::PluginCleanup, ShutdownStage::PluginUnload);
    deleteRunTempFiles();
    fw::runShutdownStages(ShutdownStage::TempFiles, ShutdownStage::Platform);
    platform::shutdownPlatform();
}

}  // namespace rt
