/*
 * Reads the clock once per tick, stores that UTC date and time in the TrackState, runs the chosen
 * orbit model through ComputeTrackingWith, and then fills three labels of the main view: the clock
 * line, the position line and the element age. ShowTracking reads the results the computation left
 * in the track (TN, AZ, EL, ILL, SLON, SLAT), so it has to run after it. It also writes TLE_AGE
 * back into the track. The small helpers turn numbers into text that uses the locale's decimal
 * separator, and turn signs into hemisphere letters.
 */
#include "app/TrackingDisplay.h"

#include "common/MainView.h"
#include "common/ParseLeadingNumber.h"
#include "common/UtcClock.h"
#include "orbit/DegreeMath.h"
#include "orbit/LookAngles.h"
#include "orbit/NumberFormat.h"
#include "orbit/Propagation.h"
#include "orbit/SunAndEclipse.h"
#include "orbit/Visibility.h"

#include <cmath>

namespace telmora {

namespace {

const QChar DegreeSign(0x00B0);

// The fixed-decimal form with the locale's decimal separator.
QString LocaleFixed(double value, int decimals, const QLocale& locale) {
    // FormatFixed gives a point-decimal string, and every '.' in it is then swapped for the
    // locale's separator; under a German locale, 84.2 becomes "84,2".
    QString text = QString::fromStdString(FormatFixed(value, decimals));
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

// The illumination as a whole percentage, halves to the even neighbour.
QString WholePercent(double ILL) {
    // A non-finite value skips the rounding and is passed to DecimalText unchanged.
    if (!std::isfinite(ILL)) return QString::fromStdString(DecimalText(ILL));
    // Half-even rounding makes 88.5 give "88" and 89.5 give "90".
    return QString::number(RoundHalfEven(ILL), 'f', 0);
}

} // namespace

QString ClockLineText(const UtcDateTime& utc, double TN, const QLocale& locale) {
    // The year is padded to four digits and the day to two: year 987 on day 5 gives "0987 ... 05".
    // The weekday and month names come from the locale in their long form.
    const QString date =
        locale.dayName(utc.DayOfWeek(), QLocale::LongFormat) + QStringLiteral(", ") +
        QString::number(utc.year).rightJustified(4, QLatin1Char('0')) + QLatin1Char(' ') +
        locale.monthName(utc.month, QLocale::LongFormat) + QLatin1Char(' ') +
        QString::number(utc.day).rightJustified(2, QLatin1Char('0'));
    // TN is a fraction of a day, so 24 * TN is hours: TN 0.5 gives 12 hours, shown as a clock
    // time. The time is taken from the track's TN, while the date is taken from utc.
    return date + QStringLiteral("  ") + QString::fromStdString(HoursToClockText(24 * TN)) +
           QStringLiteral(" UTC");
}

QString PositionLineText(const TrackState& track, const QLocale& locale) {
    const QString separator = QStringLiteral(" | ");
    // The signs of SLON and SLAT are dropped by fabs and replaced by letters. SLON -21.35 gives
    // "21.35°W", and exactly 0 counts as E or N.
    return QStringLiteral("Az: ") + LocaleFixed(track.AZ, 1, locale) + DegreeSign + separator +
           QStringLiteral("El: ") + LocaleFixed(track.EL, 1, locale) + DegreeSign + separator +
           QStringLiteral("Sun: ") + WholePercent(track.ILL) + QLatin1Char('%') + separator +
           LocaleFixed(std::fabs(track.SLON), 2, locale) + DegreeSign +
           QLatin1Char(track.SLON < 0 ? 'W' : 'E') + separator +
           LocaleFixed(std::fabs(track.SLAT), 2, locale) + DegreeSign +
           QLatin1Char(track.SLAT < 0 ? 'S' : 'N');
}

QString ElementAgeText(double TLE_AGE, const QLocale& locale) {
    // The test is strict, so an age of exactly TLE_AGE_LIMIT_DAYS still shows its number.
    if (TLE_AGE > TLE_AGE_LIMIT_DAYS) return QStringLiteral("TLE's are too old");
    return QStringLiteral("TLE's are ") + LocaleFixed(TLE_AGE, 1, locale) +
           QStringLiteral(" days old");
}

void ShowTracking(const SelectedElements& elements, TrackState& track, MainView& view,
                  const UtcDateTime& now, const QLocale& locale) {
    view.SetLabelText(Control::Label12, ClockLineText(now, track.TN, locale));

    // Bold and colour are set on every call, so the label goes back to plain black as soon as the
    // elevation is no longer visible.
    const bool visible = SatelliteVisible(track.EL);
    view.SetLabelBold(Control::Label10, visible);
    view.SetLabelColor(Control::Label10, visible ? colours::DarkGreen : colours::Black);
    view.SetLabelText(Control::Label10, PositionLineText(track, locale));

    // The age is the difference between now, in the same epoch form as elements.Epoch, and the
    // epoch of the elements.
    track.TLE_AGE = NowAsEpoch(now) - elements.Epoch;
    view.SetLabelText(Control::Label9, ElementAgeText(track.TLE_AGE, locale));
}

void UpdateTracking(const SelectedElements& elements, TrackState& track, OrbitModel& orbit,
                    double QTH_HEIGHT, MainView& view, const Clock& clock, const QLocale& locale,
                    OrbitModelKind model, std::string* reason) {
    // One reading of the clock for the whole tick, so the date of the clock line, its time
    // and the element age always speak of the same second, also across midnight.
    const UtcDateTime now = UtcNow(clock);
    // The date fields are narrowed to short. All six time fields are stored before
    // ComputeTrackingWith runs, and ShowTracking then reads the computed position.
    track.DAY = static_cast<short>(now.day);
    track.MONTH = static_cast<short>(now.month);
    track.YEAR = static_cast<short>(now.year);
    track.HOUR = now.hour;
    track.MINUTE = now.minute;
    track.SECOND = now.second;

    ComputeTrackingWith(model, elements, track, orbit, QTH_HEIGHT, reason);
    ShowTracking(elements, track, view, now, locale);
}

} // namespace telmora
