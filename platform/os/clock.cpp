// The system clock: CLOCK_MONOTONIC, nanosleep and localtime_r.
#include "platform/os/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {
namespace {

// Supplies time to the program through a replaceable ClockSource. The free functions at the end
// ask source(), which picks the installed object or, while none is set, the single SystemClock.
// The date formatters read no clock: they turn the LocalTime they are given back into a tm and let
// strftime write it in the current locale.
class SystemClock : public ClockSource {
public:
    int64_t monotonicMicros() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // The part below a microsecond is cut off: 2 s and 5,999 ns give 2,000,005.
        return static_cast<int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000;
    }

    void sleepMicros(int64_t micros) override {
        if (micros <= 0) return;
        // 1,500,000 microseconds become 1 s and 500,000,000 ns; tv_nsec has to stay below one
        // second.
        timespec ts{static_cast<time_t>(micros / 1'000'000), static_cast<long>((micros % 1'000'000) * 1000)};
        // An interrupted nanosleep writes the time left into ts, so the next round sleeps only the
        // remainder.
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }

    LocalTime localTime() override {
        time_t now = time(nullptr);
        tm t{};
        localtime_r(&now, &t);
        return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday};
    }
};

SystemClock& systemClock() {
    static SystemClock clock;
    return clock;
}

ClockSource*& currentSource() {
    static ClockSource* source = nullptr;
    return source;
}

ClockSource& source() { return currentSource() ? *currentSource() : systemClock(); }

tm toTm(const LocalTime& time) {
    tm t{};
    t.tm_year = time.year - 1900;
    t.tm_mon = time.month - 1;
    t.tm_mday = time.day;
    t.tm_hour = time.hour;
    t.tm_min = time.minute;
    t.tm_sec = time.second;
    t.tm_wday = time.weekday;
    return t;
}

std::string formatTime(const char* format, const LocalTime& time) {
    tm t = toTm(time);
    char buf[128];
    size_t n = strftime(buf, sizeof buf, format, &t);
    // strftime returns 0 when the text does not fit in buf; the result is then empty.
    return std::string(buf, n);
}

}  // namespace

void setClockSource(ClockSource* source) { currentSource() = source; }

int64_t monotonicMicros() { return source().monotonicMicros(); }
void sleepMicros(int64_t micros) { source().sleepMicros(micros); }
LocalTime localTime() { return source().localTime(); }

std::string formatPlatformDate(const LocalTime& time) { return formatTime("%x", time); }
std::string weekdayName(const LocalTime& time) { return formatTime("%A", time); }

}  // namespace platform
