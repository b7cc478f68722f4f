#pragma once

#include "common/UtcClock.h"

namespace telmora::testing {

// A clock fixed at a settable local reading.
class FakeClock : public Clock {
public:
    LocalReading ReadLocal() const override { return reading; }

    // Fixes the clock at a UTC instant in a zone offsetMinutes east of Greenwich.
    void SetUtc(int year, int month, int day, int hour, int minute, int second, int millisecond = 0,
                int offsetMinutes = 0) {
        LocalReading utc;
        utc.year = year;
        utc.month = month;
        utc.day = day;
        utc.hour = hour;
        utc.minute = minute;
        utc.second = second;
        utc.millisecond = millisecond;
        const UtcDateTime local = ShiftMinutes(utc, offsetMinutes);
        reading = LocalReading{local.year,        local.month,         local.day,
                               local.hour,        local.minute,        local.second,
                               local.millisecond, offsetMinutes * 60L, offsetMinutes != 0};
    }

    LocalReading reading;
};

} // namespace telmora::testing
