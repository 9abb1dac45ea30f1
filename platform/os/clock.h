// The player's clocks: a monotonic microsecond clock, sleeping, and the local
// calendar time. Tests replace the whole source with a controllable one.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The broken-down local time.
struct LocalTime {
    int year = 1970;    // four digits
    int month = 1;      // 1..12
    int day = 1;        // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 4;    // 0 = Sunday
};

// Where time comes from. The system source reads CLOCK_MONOTONIC and the
// local time of the C library.
class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual int64_t monotonicMicros() = 0;
    virtual void sleepMicros(int64_t micros) = 0;
    virtual LocalTime localTime() = 0;
};

// Replaces the clock (tests); nullptr goes back to the system clock.
void setClockSource(ClockSource* source);

int64_t monotonicMicros();
// Sleeps at least micros (nothing for micros <= 0).
void sleepMicros(int64_t micros);
LocalTime localTime();

// The date of `time` in the platform's short date format (the C library's
// "%x" of the current locale) and the name of its weekday ("%A").
std::string formatPlatformDate(const LocalTime& time);
std::string weekdayName(const LocalTime& time);

// A clock that stands still until the test moves it; sleeping moves it.
class ManualClock : public ClockSource {
public:
    int64_t monotonicMicros() override { return now_; }
    void sleepMicros(int64_t micros) override {
        if (micros > 0) now_ += micros;
    }
    LocalTime localTime() override { return local_; }

    void advanceMicros(int64_t micros) { now_ += micros; }
    void setLocalTime(const LocalTime& time) { local_ = time; }

private:
    int64_t now_ = 1'000'000'000;
    LocalTime local_;
};

}  // namespace platform
