// The start-up status sink: progress lines that the quiet option silences.
#pragma once

#include <string_view>

namespace rt {

void setStatusQuiet(bool quiet);
bool statusQuiet();
// Writes text as it is (no line break added) unless status output is off.
void printStatus(std::string_view text);
// Ends a status line left open ("Opening script x..."), so that what follows starts on a line of its own.
void endStatusLine();

}  // namespace rt
