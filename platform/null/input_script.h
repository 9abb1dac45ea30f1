// Scripted input for the null backend: a text file or pipe of timed input
// messages, so that tests drive mouse, keys and windows deterministically.
//
// One message per line; blank lines and lines starting with '#' are skipped.
// A line is "<ms> <what> [arguments]", where <ms> is the time in
// milliseconds after the source was opened (never smaller than the line
// before). <what> is one of:
//   move X Y                 pointer moved to X, Y
//   down BUTTON X Y          BUTTON is left, right or middle
//   up BUTTON X Y
//   click BUTTON X Y         down and up at the same time
//   wheel up|down
//   keydown KEY              KEY is one character or a key name (ESC, F1, ...)
//   keyup KEY
//   key KEY                  keydown and keyup
//   qualifiers NAMES         qualifier keys held from now on, separated by
//                            '+' (lshift+lcontrol), or "none"
//   text TEXT                typed text (the rest of the line)
//   drop X Y PATH            a file dropped at X, Y
//   close | active | inactive | hide | show | clipboard | quit
//   resize W H  |  windowmove X Y
// Before the first timed line, the line "clock manual" replaces the
// platform clock by a manual one that only sleeping moves, so that a run
// takes no real time and gives the same result on every machine.
// At the end of the input the source delivers one quit message, so a
// scripted run always ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input.h"

namespace platform {

// Longest line an input script may have.
inline constexpr size_t kMaxInputScriptLine = 4096;

struct ScriptedLine {
    enum Kind { Blank, ManualClock, Messages } kind = Blank;
    int64_t timeMillis = 0;
    std::vector<InputMessage> messages;  // one or two (click, key)
};

// Parses one line (without its newline). False for a malformed line;
// `error` then says why.
bool parseInputScriptLine(std::string_view line, ScriptedLine& out, std::string& error);

}  // namespace platform
