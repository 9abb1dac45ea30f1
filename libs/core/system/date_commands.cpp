// System commands for the date and the time of day.
#include <string>

#include "framework/args.h"
#include "base/error_codes.h"
#include "libs/core/system/date.h"
#include "libs/core/system/system_handlers.h"
#include "platform/os/clock.h"

namespace core {
namespace {

// Answers script questions about the current date and time, and compares two date texts. The
// getters take a fresh local time from the platform on each call and push it as text or as a
// number. The comparison uses just its arguments: both texts go through parseDate, then
// compareDates. Handlers return how many values they pushed, or parseDate's error code.
enum DateNumType : int32_t { DATEYEAR = 0, DATEMONTH = 1, DATEDAY = 2, DATETIME = 3 };

void pushText(VmState* L, const std::string& text) { vm::vmPushBytes(L, text.data(), text.size()); }

}  // namespace

int cmdGetDate(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    platform::LocalTime now = platform::localTime();
    // Without an argument, or with 0, the platform's own date format is used; another number
    // selects the "DD-Mon-20YY HH:MM:SS" form that CompareDates can read back.
    pushText(L, fw::optInteger(L, 1, 0) == 0 ? platform::formatPlatformDate(now) : formatDateTime(now));
    return 1;
}

int cmdGetTime(VmState* L) {
    fw::checkArgCount(L, 0, 1);
    pushText(L, formatClockTime(platform::localTime(), fw::optInteger(L, 1, 0) != 0));
    return 1;
}

int cmdGetWeekday(VmState* L) {
    fw::checkArgCount(L, 0, 0);
    pushText(L, platform::weekdayName(platform::localTime()));
    return 1;
}

int cmdGetDateNum(VmState* L) {
    fw::checkArgCount(L, 1, 1);
    int32_t type = fw::checkInteger(L, 1);
    platform::LocalTime now = platform::localTime();
    double value = 0;
    switch (type) {
    case DATEYEAR: value = now.year; break;
    case DATEMONTH: value = now.month; break;
    case DATEDAY: value = now.day; break;
    // Packs the time into decimal digits as HHMMSS: 10:04:09 gives 100000 + 400 + 9 = 100409.
    // Being a number it has no leading zero, so 09:05:00 gives 90500.
    case DATETIME: value = now.hour * 10000 + now.minute * 100 + now.second; break;
    // An unknown type is no error; the script gets 0.
    default: break;
    }
    vm::vmPushNumber(L, value);
    return 1;
}

int cmdCompareDates(VmState* L) {
    fw::checkArgCount(L, 2, 3);
    std::string_view first = fw::checkStringView(L, 1);
    std::string_view second = fw::checkStringView(L, 2);
    bool dateOnly = fw::optInteger(L, 3, 0) != 0;
    DateFields a, b;
    // dateOnly fixes the length that both texts must have, so a text with a time part is rejected
    // when the flag is set.
    if (int32_t err = parseDate(first, dateOnly, a)) return err;
    if (int32_t err = parseDate(second, dateOnly, b)) return err;
    vm::vmPushNumber(L, compareDates(a, b, dateOnly));
    return 1;
}

}  // namespace core
