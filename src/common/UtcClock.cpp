/*
 * Reads the local clock once and turns that reading into UTC calendar fields and timestamp text.
 * SystemClock fills a LocalReading from clock_gettime and localtime_r. UtcNowPrecise subtracts the
 * reading's own zone offset through ShiftMinutes, which turns the date into a day count with
 * DaysFromCivil, carries minutes across days and turns the count back with CivilFromDays. UtcNow
 * and both TimestampText overloads build on UtcNowPrecise, and DayOfYear and DayOfWeek use the
 * same day count.
 */
#include "common/UtcClock.h"

#include <cstdio>
#include <ctime>

namespace telmora {

LocalReading SystemClock::ReadLocal() const {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    LocalReading r;
    // tm counts years from 1900 and months from 0, so both are shifted to calendar values.
    r.year = local.tm_year + 1900;
    r.month = local.tm_mon + 1;
    r.day = local.tm_mday;
    r.hour = local.tm_hour;
    r.minute = local.tm_min;
    r.second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second shows as :59
    r.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    r.gmtOffsetSeconds = local.tm_gmtoff;
    r.daylightSaving = local.tm_isdst > 0;
    return r;
}

// Howard Hinnant's days_from_civil / civil_from_days.
long long DaysFromCivil(int year, int month, int day) {
    // Tracing 1970-01-01: y = 1969, era = 4, yoe = 369, mp = 10, doy = 306, doe = 135080, and 4 *
    // 146097 + 135080 - 719468 = 0.
    const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long mp = (month + 9) % 12;
    const long long doy = (153 * mp + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long days, int& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int UtcDateTime::DayOfYear() const {
    return static_cast<int>(DaysFromCivil(year, month, day) - DaysFromCivil(year, 1, 1)) + 1;
}

int UtcDateTime::DayOfWeek() const {
    const long long days = DaysFromCivil(year, month, day); // 1970-01-01 was a Thursday
    // The C++ remainder is negative for days before 1970, so 7 is added; the 3 puts day 0, a
    // Thursday, at index 3. For example, days = 0 gives 3, which is returned as 4.
    const long long w = ((days % 7) + 7 + 3) % 7;           // 0 = Monday
    return static_cast<int>(w) + 1;
}

UtcDateTime ShiftMinutes(const LocalReading& local, int minutes) {
    const long long minuteOfEpoch = DaysFromCivil(local.year, local.month, local.day) * 1440LL +
                                    local.hour * 60LL + local.minute + minutes;
    // Division truncates toward zero, so a negative minute count needs the correction below. For
    // example, -30 gives days 0 and minuteOfDay -30, which is corrected to day -1 at minute 1410,
    // that is 1969-12-31 23:30.
    long long days = minuteOfEpoch / 1440;
    long long minuteOfDay = minuteOfEpoch % 1440;
    if (minuteOfDay < 0) {
        minuteOfDay += 1440;
        --days;
    }
    UtcDateTime utc;
    CivilFromDays(days, utc.year, utc.month, utc.day);
    utc.hour = static_cast<int>(minuteOfDay / 60);
    utc.minute = static_cast<int>(minuteOfDay % 60);
    utc.second = local.second;
    utc.millisecond = local.millisecond;
    return utc;
}

namespace {
int OffsetMinutesOf(const LocalReading& r) {
    // Offset seconds beyond a whole minute are dropped by the integer division.
    return static_cast<int>(r.gmtOffsetSeconds / 60);
}
} // namespace

int UtcOffsetMinutes(const Clock& clock) {
    return OffsetMinutesOf(clock.ReadLocal());
}

UtcDateTime UtcNowPrecise(const Clock& clock) {
    // The offset and the time come from the same reading, so a change of daylight saving
    // between two readings cannot mix the zone of one instant with the time of another.
    const LocalReading local = clock.ReadLocal();
    return ShiftMinutes(local, -OffsetMinutesOf(local));
}

UtcDateTime UtcNow(const Clock& clock) {
    UtcDateTime utc = UtcNowPrecise(clock);
    utc.millisecond = 0;
    return utc;
}

std::string TimestampText(const UtcDateTime& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year % 10000,
                  t.month % 100, t.day % 100, t.hour % 100, t.minute % 100, t.second % 100,
                  t.millisecond % 1000);
    return text;
}

std::string TimestampText(const Clock& clock) {
    return TimestampText(UtcNowPrecise(clock));
}

} // namespace telmora
