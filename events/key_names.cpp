// The key name list.
#include "events/key_names.h"

#include <cctype>
#include <strings.h>

#include "platform/input.h"

namespace events {
namespace {

// Translates between names and numbers for keys, qualifiers and window labels by walking small
// tables from the front, so the first match wins. Names given by the caller are compared without
// regard to case, and a failed look-up yields zero or an empty string instead of an error.
constexpr NamedValue kWindowLabels[] = {
    {"MOVEWINDOW", 6},     {"SIZEWINDOW", 7},          {"INACTIVEWINDOW", 8},
    {"ACTIVEWINDOW", 9},   {"CLOSEWINDOW", 10},        {"ONBUTTONCLICKALL", 11},
    {"ONBUTTONRIGHTCLICKALL", 12}, {"ONBUTTONOVERALL", 13}, {"ONKEYDOWNALL", 14},
};

constexpr NamedValue kQualifiers[] = {
    {"LSHIFT", 0x80010000u},   {"RSHIFT", 0x80020000u},   {"LALT", 0x80040000u},     {"RALT", 0x80080000u},
    {"LCOMMAND", 0x80100000u}, {"RCOMMAND", 0x80200000u}, {"LCONTROL", 0x80400000u}, {"RCONTROL", 0x80800000u},
};

bool sameName(std::string_view a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    // The length is tested first because a string_view need not end in NUL; the comparison then
    // reads exactly n bytes.
    return a.size() == n && strncasecmp(a.data(), b, n) == 0;
}

}  // namespace

std::span<const NamedValue> windowLabelNames() { return kWindowLabels; }

int32_t keyCodeOfName(std::string_view name) {
    // A single character skips the table: both "A" and "a" give 97. The inner cast keeps tolower
    // defined for bytes above 127.
    if (name.size() == 1) return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(name[0])));
    for (const platform::KeyName& k : platform::kKeyNames)
        if (sameName(name, k.name)) return k.code;
    return 0;
}

uint32_t qualifierOfName(std::string_view name) {
    for (const NamedValue& q : kQualifiers)
        if (sameName(name, q.name)) return q.value;
    return 0;
}

std::string keyNameOfCode(int32_t code) {
    for (const platform::KeyName& k : platform::kKeyNames)
        if (k.code == code) return k.name;
    // Without a table name, only codes 1 to 255 fit in one byte.
    return code > 0 && code < 256 ? std::string(1, static_cast<char>(code)) : std::string();
}

std::string keyFieldOfCode(int32_t code) {
    switch (code) {
    case platform::keys::Return:
    case platform::keys::Enter: return "\n";
    case platform::keys::Tab: return std::string(8, ' ');
    case platform::keys::Space: return " ";
    default: return keyNameOfCode(code);
    }
}

}  // namespace events
