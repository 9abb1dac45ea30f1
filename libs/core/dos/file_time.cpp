// Formatting and reading file dates.
#include "libs/core/dos/file_time.h"

#include <cstdio>
#include <strings.h>

namespace core {

namespace {

// Converts between time_t and a fixed 20-character date text in local time. Reading checks the
// length and separators first, then the digit groups, the month and the ranges, and leaves the
// conversion to mktime. Both directions share this table, whose index is the tm_mon value, so its
// order must stay January to December.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The decimal number of text[from, from + count); false unless all are digits.
bool digits(std::string_view text, size_t from, size_t count, int& out) {
    // There is no bounds check here: the caller has already made sure that the text has 20
    // characters, which covers each range it asks for.
    int value = 0;
    for (size_t i = from; i < from + count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

}  // namespace

std::string formatFileTime(time_t when) {
    struct tm t {};
    // A time that localtime_r cannot break down gets the fixed virtual-file date, so the caller
    // still receives a well-formed text.
    if (!localtime_r(&when, &t)) return kVirtualFileTime;
    char text[64];
    snprintf(text, sizeof text, "%.2d-%s-%d %.2d:%.2d:%.2d", t.tm_mday, kMonths[t.tm_mon % 12], t.tm_year + 1900,
             t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

bool parseFileTime(std::string_view text, time_t& out) {
    // DD-Mon-YYYY HH:MM:SS
    if (text.size() != 20 || text[2] != '-' || text[6] != '-' || text[11] != ' ' || text[14] != ':' ||
        text[17] != ':')
        return false;
    int day, year, hours, minutes, seconds;
    if (!digits(text, 0, 2, day) || !digits(text, 7, 4, year) || !digits(text, 12, 2, hours) ||
        !digits(text, 15, 2, minutes) || !digits(text, 18, 2, seconds))
        return false;
    int month = -1;
    std::string abbreviation(text.substr(3, 3));
    for (int m = 0; m < 12; ++m)
        if (strcasecmp(abbreviation.c_str(), kMonths[m]) == 0) month = m;
    // Lower bounds are needed for month and day alone, as digits() cannot produce a negative
    // number.
    if (month < 0 || day < 1 || day > 31 || hours > 23 || minutes > 59 || seconds > 59) return false;
    struct tm t {};
    t.tm_mday = day;
    t.tm_mon = month;
    t.tm_year = year - 1900;
    t.tm_hour = hours;
    t.tm_min = minutes;
    t.tm_sec = seconds;
    // A negative value makes mktime work out itself whether daylight saving time applies.
    t.tm_isdst = -1;
    time_t when = mktime(&t);
    if (when == static_cast<time_t>(-1)) return false;
    out = when;
    return true;
}

}  // namespace core
