#pragma once

#include "orbit/SelectedElements.h"
#include "orbit/LookAngles.h"
#include "orbit/OrbitModel.h"
#include "orbit/Propagation.h"
#include "orbit/SunAndEclipse.h"
#include "orbit/TrackState.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace telmora::testing {

// The worked example's elements: epoch 2020 day 319.5, a 15-revolution sun-synchronous
// orbit, station at 48 N 11 E, 0.5 km high.
inline SelectedElements ExampleElements() {
    SelectedElements e;
    e.Epoch = 20319.5;
    e.Inclination = 97.5;
    e.RAAN = 100;
    e.Eccentricity = 0.001;
    e.ArgPerigee = 90;
    e.MeanAnomaly = 270;
    e.MeanMotion = 15;
    e.Decay = 0.00001;
    return e;
}

constexpr double EXAMPLE_LA = 48, EXAMPLE_LO = 11, EXAMPLE_HT_KM = 0.5;

inline OrbitModel ExampleStation() {
    OrbitModel orbit;
    orbit.LA = EXAMPLE_LA;
    orbit.LO = EXAMPLE_LO;
    return orbit;
}

inline TrackState TrackAt(int year, int month, int day, int hour, int minute, int second) {
    TrackState track;
    track.YEAR = static_cast<short>(year);
    track.MONTH = static_cast<short>(month);
    track.DAY = static_cast<short>(day);
    track.HOUR = hour;
    track.MINUTE = minute;
    track.SECOND = second;
    return track;
}

// How close a computed value must be to a value printed with a limited number of digits:
// 1e-9 relative, or half a unit of the last printed digit where the print holds fewer
// digits than that (8 significant digits, say). "-4.444444444e-7" has its last digit at
// 1e-16.
inline double PrintedTolerance(const QString& printed) {
    const QString lower = printed.toLower();
    const int exponentAt = lower.indexOf(QLatin1Char('e'));
    const QString mantissa = exponentAt < 0 ? lower : lower.left(exponentAt);
    const int exponent = exponentAt < 0 ? 0 : lower.mid(exponentAt + 1).toInt();
    const int point = mantissa.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : mantissa.size() - point - 1;
    const double halfUnit = 0.5 * std::pow(10.0, exponent - decimals);
    return std::max(1e-9 * std::fabs(printed.toDouble()), halfUnit);
}

} // namespace telmora::testing
