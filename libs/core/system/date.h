// Date and time texts of the system library: the 20-character date with
// time "DD-Mon-20YY HH:MM:SS" and its comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/clock.h"

namespace core {

// "DD-Mon-20YY HH:MM:SS" (the year as "20" and its last two digits).
std::string formatDateTime(const platform::LocalTime& time);
// "HH:MM:SS", or "HH:MM" without seconds.
std::string formatClockTime(const platform::LocalTime& time, bool withSeconds);

// A parsed date text.
struct DateFields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// Parses a date with time (20 characters) or, with dateOnly, the date part
// alone (11 characters). The month abbreviation is matched without regard
// to case. Returns ERR_NONE or ERR_INVALIDDATE.
int32_t parseDate(std::string_view text, bool dateOnly, DateFields& out);

// 1 when a is later, 2 when a is earlier, 0 when equal (the first differing
// field of year, month, day and, unless dateOnly, hour, minute, second decides).
int compareDates(const DateFields& a, const DateFields& b, bool dateOnly);

}  // namespace core
