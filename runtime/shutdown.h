// The single exit path of a run: subsystems are released in a fixed order,
// then the error that ended the run is reported.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/error_report.h"
#include "framework/shutdown_steps.h"
#include "runtime/launch_records.h"

namespace rt {

using fw::ShutdownStage;
using fw::addShutdownStep;

// Where the report places the error; the framework installs the real one.
void setReportPositionProvider(std::function<fw::ReportPosition()> provider);

// Runs every release step in stage order (each once) and reports `code` when
// it is an error other than ERR_USERABORT.
void shutdownPlayer(int32_t code, LaunchOptions& options, AppletRecord& applet);

// The text of the final report as it goes to the debug device or the requester.
void reportRunError(int32_t code, LaunchOptions& options);

}  // namespace rt
