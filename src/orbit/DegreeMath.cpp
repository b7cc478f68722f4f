/*
 * Trigonometry in degrees built on the model's own DEG, number splitting, and the calendar, epoch
 * and clock conversions the orbit model needs. IntPart and FracPart both work on the text from
 * DecimalText, so a value splits the way its 15-significant-digit decimal form reads.
 * EpochToDayNumber and HoursToClockText rest on that split, and NowAsEpoch writes a clock text
 * that ClockTextToSeconds then reads back.
 */
#include "orbit/DegreeMath.h"

#include "common/ParseLeadingNumber.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace telmora {

double SinD(double degrees) {
    return std::sin(degrees / DEG);
}

double CosD(double degrees) {
    return std::cos(degrees / DEG);
}

double TanD(double degrees) {
    // Only the two exact right angles are caught; anything near them goes through the
    // quotient and may give a huge value of either sign.
    if (degrees == 90 || degrees == 270) return TAN_D_AT_RIGHT_ANGLE;
    return std::sin(degrees / DEG) / std::cos(degrees / DEG);
}

double AtnD(double x) {
    return std::atan(x) * DEG;
}

double AsinD(double x) {
    if (x >= 1) return 90;
    if (x <= -1) return -90;
    // The clipping above keeps 1 - x*x above zero, so the square root always has a real, nonzero
    // value.
    return std::atan(x / std::sqrt(1 - x * x)) * DEG;
}

double AcosD(double x) {
    if (x >= 1) return 0;
    if (x <= -1) return 180;
    return 90 - std::atan(x / std::sqrt(1 - x * x)) * DEG;
}

double Atan2D(double y, double x) {
    double c;
    if (x != 0) {
        c = AtnD(y / x);
    } else {
        // With x at 0 the direction is 90 for y > 0, -90 (made 270 below) for y < 0, and 0 at the
        // origin.
        c = 90.0 * ((y > 0) - (y < 0));
    }
    // Example: Atan2D(1, -1) gives AtnD(-1) = -45, plus 180 = 135.
    if (x < 0) c += 180;
    if (c < 0) c += 360;
    return c;
}

double Norm360(double degrees) {
    // Example: -30 gives -30 - 360 * (-1) = 330.
    return degrees - 360 * std::floor(degrees / 360);
}

double SignedLongitude(double westDegrees) {
    // Example: 90 west gives -90, and 270 west gives 90.
    if (westDegrees < 180) return -westDegrees;
    return 360 - westDegrees;
}

double Power(double x, double p) {
    return std::exp(p * std::log(x));
}

std::string DecimalText(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0) return "0";

    // "%.14e" rounds to 15 significant digits: d.dddddddddddddde±XX.
    char scientific[40];
    // The fabs leaves the sign to be added at the end. Position 0 holds the leading digit and 1
    // the point, so 2 to 15 are the other 14 digits, and atoi reads the exponent with its sign
    // from position 17.
    std::snprintf(scientific, sizeof scientific, "%.14e", std::fabs(x));
    std::string digits;
    digits += scientific[0];
    digits.append(scientific + 2, 14);
    const int exponent = std::atoi(scientific + 17);

    std::string whole, fraction;
    // Example: 1234.5 prints as 1.23450000000000e+03. That gives exponent 3, whole part "1234" and
    // fraction "50000000000", which trims to "5".
    if (exponent >= 0) {
        const std::size_t wholeDigits = static_cast<std::size_t>(exponent) + 1;
        if (wholeDigits >= digits.size()) {
            // A number with more whole digits than the 15 held is padded with zeros: 1e20 gets 6
            // of them.
            whole = digits + std::string(wholeDigits - digits.size(), '0');
        } else {
            whole = digits.substr(0, wholeDigits);
            fraction = digits.substr(wholeDigits);
        }
    } else {
        whole = "0";
        // Example: 0.05 has exponent -2, which gives one zero before the digits, so the result is
        // "0.05".
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    }
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();

    std::string text = x < 0 ? "-" : "";
    text += whole;
    if (!fraction.empty()) text += "." + fraction;
    return text;
}

namespace {

int ClampToInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

int IntPart(double x) {
    // NaN gives 0, and the two infinities give INT_MAX and INT_MIN.
    if (!std::isfinite(x)) return ClampToInt32(x);
    const std::string text = DecimalText(x);
    // Without a point the text is a whole number; "-0" reads as 0.
    const std::size_t point = text.find('.');
    const std::string whole = point == std::string::npos ? text : text.substr(0, point);
    // Example: -3.7 reads as "-3.7", whose whole part is "-3", so the result is -3.
    return ClampToInt32(std::strtod(whole.c_str(), nullptr));
}

double FracPart(double x) {
    if (std::isnan(x) || std::isinf(x)) return std::nan("");
    const std::string text = DecimalText(x);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return 0;
    // The text is read from the point onwards, ".7" for -3.7, so the result carries no sign.
    return ParseLeadingNumber(std::string_view(text).substr(point));
}

int DayNumber(int day, int month, int year) {
    double y = year, m = month;
    // January and February count as months 13 and 14 of the year before.
    if (month < 3) {
        y = year - 1.0;
        m = month + 12.0;
    }
    const double a = std::floor(y / 100);
    const double b = 2 - a + std::floor(a / 4);
    return ClampToInt32(std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b -
                        2445034);
}

double EpochToDayNumber(double epoch) {
    // The two-digit year is held in 16 bits; a damaged epoch cannot push it further.
    int yy = IntPart(epoch / 1000);
    if (yy > SHRT_MAX) yy = SHRT_MAX;
    if (yy < SHRT_MIN) yy = SHRT_MIN;
    // Example: epoch 24123.5 gives yy 24 and day of year 123. It then adds the fraction 0.5 to
    // DayNumber(0, 1, 2024), the last day of 2023.
    const double dayOfYear = static_cast<double>(IntPart(epoch)) - 1000.0 * yy;
    return DayNumber(0, 1, 2000 + yy) + dayOfYear + FracPart(epoch);
}

double SiderealAngle(double DN, double TN) {
    // Julian centuries from 2000 January 1.5 to 0h UT of the day.
    const double T = (DN + 2443509.5 - 2451545) / 36525;
    const double G =
        100.460618375 + 36000.7700536083 * T + 0.0003879333 * T * T - T * T * T / 38710000;
    // TN, the fraction of the day, turns at the sidereal rate in degrees per day.
    return Norm360(G + 360.98564736629 * TN);
}

namespace {

double ClockField(std::string_view text, std::size_t from) {
    // A field beyond the end of the text reads as 0, so "12:30" gives 45000 seconds. Each field is
    // the two characters at 0, 3 and 6.
    if (from >= text.size()) return 0;
    return ParseLeadingNumber(text.substr(from, 2));
}

std::string TwoDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%02.0f", value);
    return text;
}

} // namespace

double ClockTextToSeconds(std::string_view clockText) {
    return 3600 * ClockField(clockText, 0) + 60 * ClockField(clockText, 3) +
           RoundHalfEven(ClockField(clockText, 6));
}

std::string HoursToClockText(double hours) {
    const double a = hours + 0.5 / 3600; // half a second, so the floors below round
    const double hh = IntPart(a);
    const double f = FracPart(a);
    const double mm = std::floor(f * 60);
    // Example: 1.5 hours gives a = 1.50013…, so hh is 1, mm is 30 and ss is 0, making "01:30:00".
    const double ss = std::floor(FracPart(f * 60) * 60);
    return TwoDigits(hh) + ":" + TwoDigits(mm) + ":" + TwoDigits(ss);
}

double NowAsEpoch(const UtcDateTime& utc) {
    char clockText[16];
    // % 100 keeps each field at two digits, so the text fits the fixed positions that
    // ClockTextToSeconds reads.
    std::snprintf(clockText, sizeof clockText, "%02d:%02d:%02d", utc.hour % 100, utc.minute % 100,
                  utc.second % 100);
    // Example: 2024, day 123, 12:00:00 gives 24000 + 123 + 0.5 = 24123.5.
    return 1000.0 * (utc.year % 100) + utc.DayOfYear() + ClockTextToSeconds(clockText) / 86400;
}

double NowAsEpoch(const Clock& clock) {
    return NowAsEpoch(UtcNow(clock));
}

} // namespace telmora
