#pragma once

#include <string>

namespace telmora {

// One reading of the local clock: the local date and time with milliseconds, and the
// zone offset in force at that instant (as localtime_r gives it in tm_gmtoff/tm_isdst).
struct LocalReading {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    long gmtOffsetSeconds = 0; // local time minus UTC, daylight saving included
    bool daylightSaving = false;
};

// The platform's clock, an adapter so tests can fix the instant and the zone.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalReading ReadLocal() const = 0;
};

// The real clock: clock_gettime(CLOCK_REALTIME) turned into local time by localtime_r.
class SystemClock final : public Clock {
public:
    LocalReading ReadLocal() const override;
};

// A calendar date and time in UTC.
struct UtcDateTime {
    int year = 1970, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    int DayOfYear() const; // 1 = January 1
    int DayOfWeek() const; // 1 = Monday .. 7 = Sunday
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);

// The same reading, moved by a number of minutes with full calendar carry.
UtcDateTime ShiftMinutes(const LocalReading& local, int minutes);

// Local time minus UTC in minutes (120 in central European summer time).
int UtcOffsetMinutes(const Clock& clock);

// The present UTC date and time to the whole second (millisecond is 0).
UtcDateTime UtcNow(const Clock& clock);

// The present UTC date and time with milliseconds, all from one reading of the clock.
UtcDateTime UtcNowPrecise(const Clock& clock);

// "yyyy-MM-dd HH:mm:ss.zzz", 23 characters, UTC, seconds and fraction from one reading.
std::string TimestampText(const Clock& clock);
std::string TimestampText(const UtcDateTime& utc);

} // namespace telmora
