// The launch records as the system library sees them.
#include "libs/core/system/system_info.h"

namespace core {
namespace {

LaunchInfoSource& currentSource() {
    static LaunchInfoSource source;
    return source;
}

}  // namespace

void setLaunchInfoSource(LaunchInfoSource source) { currentSource() = std::move(source); }

LaunchInfo launchInfo() { return currentSource() ? currentSource()() : LaunchInfo{}; }

}  // namespace core
