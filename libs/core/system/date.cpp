// Date texts and their comparison.
#include "libs/core/system/date.h"

#include <cstdio>

#include "base/error_codes.h"

namespace core {
namespace {

// Turns local times into fixed-width English texts, and turns such texts back into numeric fields
// that can be put in order. The month table serves both directions: formatting indexes it by month
// minus one, and parsing searches it through monthNumber. parseDate fills a DateFields and
// compareDates takes two of them, so a caller parses both texts before it compares them.
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Two decimal digits at text[pos]; false when they are not digits.
bool twoDigits(std::string_view text, size_t pos, int& out) {
    // Both positions must lie inside the text, because operator[] of a string_view checks no
    // bounds. parseDate ensures this by testing the length first.
    char a = text[pos], b = text[pos + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    out = (a - '0') * 10 + (b - '0');
    return true;
}

// Looks at three characters of the name, so it needs at least that many. "sEP" gives 9; 0 is free
// to mean "no match" because months count from 1.
int monthNumber(std::string_view name) {
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int i = 0; i < 3 && same; ++i) same = lower(name[i]) == lower(kMonths[m][i]);
        if (same) return m + 1;
    }
    return 0;
}

}  // namespace

std::string formatDateTime(const platform::LocalTime& t) {
    char buf[64];
    // A month outside 1 to 12 would index past the table, so it falls back to the first entry.
    int month = (t.month >= 1 && t.month <= 12) ? t.month - 1 : 0;
    snprintf(buf, sizeof buf, "%.2d-%s-20%.2d %.2d:%.2d:%.2d", t.day, kMonths[month], t.year % 100, t.hour,
             t.minute, t.second);
    return buf;
}

std::string formatClockTime(const platform::LocalTime& t, bool withSeconds) {
    char buf[32];
    if (withSeconds) snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", t.hour, t.minute, t.second);
    else snprintf(buf, sizeof buf, "%.2d:%.2d", t.hour, t.minute);
    return buf;
}

int32_t parseDate(std::string_view text, bool dateOnly, DateFields& out) {
    // The exact length keeps the fixed positions below in range: a date alone ends at index 10, a
    // date with time at index 19.
    if (text.size() != (dateOnly ? 11u : 20u)) return ERR_INVALIDDATE;
    // Filled locally and copied at the end, so out is unchanged when any part fails.
    DateFields d;
    int century = 0, year = 0;
    if (!twoDigits(text, 0, d.day) || text[2] != '-' || text[6] != '-') return ERR_INVALIDDATE;
    d.month = monthNumber(text.substr(3, 3));
    if (d.month == 0) return ERR_INVALIDDATE;
    // The four year digits are read as two pairs: "2013" gives 20 and 13, then 20 * 100 + 13.
    if (!twoDigits(text, 7, century) || !twoDigits(text, 9, year)) return ERR_INVALIDDATE;
    d.year = century * 100 + year;
    if (!dateOnly) {
        if (text[11] != ' ' || text[14] != ':' || text[17] != ':') return ERR_INVALIDDATE;
        if (!twoDigits(text, 12, d.hour) || !twoDigits(text, 15, d.minute) || !twoDigits(text, 18, d.second))
            return ERR_INVALIDDATE;
    }
    out = d;
    return ERR_NONE;
}

int compareDates(const DateFields& a, const DateFields& b, bool dateOnly) {
    // Ordered from the most to the least significant field, so the first difference decides and a
    // date-only comparison just stops after three.
    const int fa[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int fb[6] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    int fields = dateOnly ? 3 : 6;
    for (int i = 0; i < fields; ++i)
        if (fa[i] != fb[i]) return fa[i] > fb[i] ? 1 : 2;
    return 0;
}

}  // namespace core
