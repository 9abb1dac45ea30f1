// The date texts of file information: "DD-Mon-YYYY HH:MM:SS" in local time.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace core {

// "%.2d-%s-%d %.2d:%.2d:%.2d" of day, month abbreviation (Jan..Dec), year,
// hours, minutes, seconds.
std::string formatFileTime(time_t when);

// The fixed date that virtual files report.
inline constexpr const char* kVirtualFileTime = "16-Sep-1982 00:00:00";

// Reads a text of the form formatFileTime writes: "-" at the 3rd and 7th
// character, ":" at the 15th and 18th, day 1..31, a month abbreviation in
// any letter case, hours below 24, minutes and seconds below 60. False for
// anything else (the text is then an invalid date).
bool parseFileTime(std::string_view text, time_t& out);

}  // namespace core
