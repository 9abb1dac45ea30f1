// Status output goes to standard output on Linux.
#include "runtime/status.h"

#include "platform/platform.h"

namespace rt {
namespace {
bool gQuiet = false;
bool gLineOpen = false;  // the last status text did not end its line
}

void setStatusQuiet(bool quiet) { gQuiet = quiet; }
bool statusQuiet() { return gQuiet; }

void printStatus(std::string_view text) {
    if (gQuiet || text.empty()) return;
    platform::writeStatus(text);
    gLineOpen = text.back() != '\n';
}

void endStatusLine() {
    if (gLineOpen) printStatus("\n");
}

}  // namespace rt
