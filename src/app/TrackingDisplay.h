#pragma once

#include "orbit/SelectedElements.h"
#include "orbit/OrbitModel.h"
#include "orbit/TrackState.h"
#include "orbit/Sgp4Tracking.h"
#include "orbit/TrackingChain.h"

#include <QLocale>
#include <QString>

namespace telmora {

class Clock;
class MainView;
struct UtcDateTime;

// Element sets older than this many days are only reported as too old.
constexpr double TLE_AGE_LIMIT_DAYS = 60;

// The once-per-second tick: the present UTC time into track, ComputeTracking (of model),
// then ShowTracking. QTH_HEIGHT is the station's height in km; names and the decimal
// separator come from locale. Why SGP4 gave no position goes into *reason ("" when it did).
void UpdateTracking(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                    double QTH_HEIGHT, MainView& view, const Clock& clock, const QLocale& locale,
                    OrbitModelKind model = OrbitModelKind::Plan13, std::string* reason = nullptr);

// The clock line Label12, the position line Label10 with its style, and the element age
// Label9 (which also sets TLE_AGE), all for the present UTC time now.
void ShowTracking(const SelectedElements& elements, TrackState& track, MainView& view,
                  const UtcDateTime& now, const QLocale& locale);

// "Sunday, 2020 November 15  14:12:00 UTC": the date of utc, the time of day of TN.
QString ClockLineText(const UtcDateTime& utc, double TN, const QLocale& locale);
// "Az: 84.2° | El: 32.0° | Sun: 89% | 21.35°E | 48.07°N".
QString PositionLineText(const TrackState& track, const QLocale& locale);
// "TLE's are 1.1 days old", or "TLE's are too old" above the limit.
QString ElementAgeText(double TLE_AGE, const QLocale& locale);

} // namespace telmora
