// Key names: the special keys, the qualifier keys and the window/ALL label
// names, in one (name, value) list; names match without regard to case.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace events {

struct NamedValue {
    const char* name;
    uint32_t value;
};

// The nine window and ALL label names (MOVEWINDOW 6 ... ONKEYDOWNALL 14).
std::span<const NamedValue> windowLabelNames();

// The key code of a special key name or a single character (letters fold
// to lower case, as keys report them); 0 for anything else.
int32_t keyCodeOfName(std::string_view name);
// The qualifier mask of LSHIFT ... RCONTROL (0x80010000 ...); 0 otherwise.
uint32_t qualifierOfName(std::string_view name);
// The name that label events compare: the special key's name, else the character.
std::string keyNameOfCode(int32_t code);
// The "key" field of OnKeyDown/OnKeyUp: RETURN and ENTER give "\n", TAB
// eight spaces, SPACE " ", other special keys their names, else the character.
std::string keyFieldOfCode(int32_t code);

}  // namespace events
