#pragma once

#include "common/UtcClock.h"

#include <string>
#include <string_view>

namespace telmora {

// Degrees per radian as the model stores it. It is not the exact 180/pi
// (57.29577951308232); every degree/radian conversion of the orbit model uses this one
// value so that the model's figures stay reproducible.
constexpr double DEG = 57.29577951309679;

// TanD's answer at exactly 90 and 270 degrees, where the quotient has no value.
constexpr double TAN_D_AT_RIGHT_ANGLE = 5729578;

// Trigonometry in degrees.
double SinD(double degrees);
double CosD(double degrees);
double TanD(double degrees);       // 5729578 at exactly 90 and 270
double AtnD(double x);             // -90 to 90
double AsinD(double x);            // -90 to 90; clips x outside -1..1
double AcosD(double x);            // 0 to 180; clips x outside -1..1
double Atan2D(double y, double x); // direction of (x, y), 0 up to 360

// The angle brought into 0 up to 360, negative angles included.
double Norm360(double degrees);
// West longitude 0..360 into east-positive longitude -180..180.
double SignedLongitude(double westDegrees);
// x raised to p, for x > 0.
double Power(double x, double p);

// The number with 15 significant digits in fixed-point notation, "." as decimal point,
// trailing zeros and a trailing point dropped: the text IntPart and FracPart split.
std::string DecimalText(double x);
// The digits before the decimal point of DecimalText(x) (truncation towards zero),
// limited to the 32-bit range; 0 for NaN.
int IntPart(double x);
// The digits from the decimal point of DecimalText(x), without the sign; NaN for NaN.
double FracPart(double x);

// Whole days from 1978 January 1 (day 0) in the Gregorian calendar; day 0 of a month is
// the last day of the month before.
int DayNumber(int day, int month, int year);
// Element-set epoch YYDDD.dddddddd (year 2000 + YY) into a day number with fraction.
double EpochToDayNumber(double epoch);
// Greenwich hour angle of Aries in degrees for day number DN at fraction TN of the day.
double SiderealAngle(double DN, double TN);

// Seconds since 0h of a clock text "HH:mm:ss".
double ClockTextToSeconds(std::string_view clockText);
// "HH:MM:SS" for a number of hours since 0h UT, to the nearest second.
std::string HoursToClockText(double hours);
// A UTC time in element-epoch form YYDDD.ddddd.
double NowAsEpoch(const UtcDateTime& utc);
double NowAsEpoch(const Clock& clock);

} // namespace telmora
