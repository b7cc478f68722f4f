#include "app/PassTable.h"

#include "catalogue/CatalogueNumber.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace telmora {

namespace {

// This pads to at least two digits: 5 becomes "05" and 123 stays "123".
QString TwoDigits(long long value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

// The result has the form YYYY-MM-DD, then the separator, then HH:MM:SS.
QString DateTimeText(const UtcDateTime& u, QChar separator) {
    return QString::number(u.year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           TwoDigits(u.month) + QLatin1Char('-') + TwoDigits(u.day) + separator +
           TwoDigits(u.hour) + QLatin1Char(':') + TwoDigits(u.minute) + QLatin1Char(':') +
           TwoDigits(u.second);
}

// A stable sort keeps passes with equal AOS in the order their satellites were added.
void SortByAos(std::vector<PassRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const PassRow& a, const PassRow& b) { return a.pass.aos < b.pass.aos; });
}

} // namespace

int NoradNumber(const std::string& line1) {
    if (line1.size() < 7) return -1;
    return DecodeCatalogueNumber(std::string_view(line1).substr(2, 5));
}

Observer ObserverOf(const StationConfig& config, double minElevationDeg) {
    Observer o;
    o.latitudeDeg = config.QTH_LAT;
    o.longitudeDeg = config.QTH_LONG;
    o.heightKm = config.QTH_HEIGHT;
    o.minElevationDeg = minElevationDeg;
    return o;
}

PassTable SatellitePasses(const SatelliteTable& satellites, int index, const Observer& observer,
                          double fromUnixS, double toUnixS) {
    // index must be a valid record index, because it is used without a check.
    const SatelliteRecord& r = satellites[index];
    SelectedElements elements;
    elements.Epoch = r.Epoch;
    elements.Inclination = r.Inclination;
    elements.RAAN = r.RAAN;
    elements.Eccentricity = r.Eccentricity;
    elements.ArgPerigee = r.ArgPerigee;
    elements.MeanAnomaly = r.MeanAnomaly;
    elements.MeanMotion = r.MeanMotion;
    elements.Decay = r.Decay;
    elements.RevNumber = r.RevNumber;

    PassTable table;
    PassSearchStats stats;
    const std::vector<Pass> passes = FindPasses(elements, observer, fromUnixS, toUnixS, &stats);
    const int norad = NoradNumber(r.Line1);
    for (const Pass& p : passes)
        table.rows.push_back({r.Name, norad, p});
    // The search message, if any, is prefixed with the satellite's name.
    if (!stats.message.empty())
        table.messages.append(r.Name + QStringLiteral(": ") +
                              QString::fromStdString(stats.message));
    return table;
}

PassTable AllPasses(const SatelliteTable& satellites, int satelliteCount, const Observer& observer,
                    double fromUnixS, double toUnixS) {
    PassTable all;
    QSet<QString> seen;
    // Records are numbered from 1, and the count is clamped to 0..Capacity before use.
    const int count = std::clamp(satelliteCount, 0, SatelliteTable::Capacity);
    for (int i = 1; i <= count; ++i) {
        const SatelliteRecord& r = satellites[i];
        // Name plus both element lines make the key, so exact duplicate records are searched once,
        // and the first one is kept.
        const QString key = r.Name + QLatin1Char('\n') + QString::fromStdString(r.Line1) +
                            QLatin1Char('\n') + QString::fromStdString(r.Line2);
        if (seen.contains(key)) continue;
        seen.insert(key);
        PassTable one = SatellitePasses(satellites, i, observer, fromUnixS, toUnixS);
        all.rows.insert(all.rows.end(), one.rows.begin(), one.rows.end());
        all.messages += one.messages;
    }
    // Rows arrive grouped by satellite, so they are sorted only after all of them are merged.
    SortByAos(all.rows);
    return all;
}

int FindSatellite(const SatelliteTable& satellites, int satelliteCount, const QString& name) {
    const int count = std::clamp(satelliteCount, 0, SatelliteTable::Capacity);
    // An exact name match wins over a case-insensitive one. 0 means not found, since no record
    // uses index 0.
    for (int i = 1; i <= count; ++i)
        if (satellites[i].Name == name) return i;
    for (int i = 1; i <= count; ++i)
        if (satellites[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return 0;
}

QString IsoUtcText(double unixS) {
    const UtcDateTime u = UtcOfUnixTime(unixS);
    // Milliseconds are padded to three digits and 'T' and 'Z' are added, giving the ISO form.
    return DateTimeText(u, QLatin1Char('T')) + QLatin1Char('.') +
           QString::number(u.millisecond).rightJustified(3, QLatin1Char('0')) + QLatin1Char('Z');
}

QString UtcSecondText(double unixS) {
    // The time is rounded before splitting, so 59.6 s past a minute shows as the next minute's
    // :00.
    return DateTimeText(UtcOfUnixTime(std::round(unixS)), QLatin1Char(' '));
}

QString DurationText(double seconds) {
    // Negative values count as zero. For example, 3725 s gives h 1, m 2, s 5, shown as "1:02:05",
    // while 125 s gives "2:05".
    const long long total = std::llround(std::max(seconds, 0.0));
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    if (h > 0)
        return QString::number(h) + QLatin1Char(':') + TwoDigits(m) + QLatin1Char(':') +
               TwoDigits(s);
    return QString::number(m) + QLatin1Char(':') + TwoDigits(s);
}

QStringList PassColumnTitles() {
    return {QStringLiteral("Satellite"), QStringLiteral("NORAD"),     QStringLiteral("AOS (UTC)"),
            QStringLiteral("AOS Az"),    QStringLiteral("TCA (UTC)"), QStringLiteral("Max El"),
            QStringLiteral("LOS (UTC)"), QStringLiteral("LOS Az"),    QStringLiteral("Duration"),
            QStringLiteral("Sunlit")};
}

QStringList PassRowCells(const PassRow& row) {
    const Pass& p = row.pass;
    const QString dash = QStringLiteral("-");
    // A pass already up at the start has no AOS azimuth, and one that does not set has no LOS
    // azimuth. Either case has no duration.
    return {
        row.satellite,
        row.norad < 0 ? QString() : QString::number(row.norad),
        p.risenEarlier ? QStringLiteral("up before") : UtcSecondText(p.aos),
        p.risenEarlier ? dash : QString::number(p.aosAz, 'f', 1),
        UtcSecondText(p.tca),
        QString::number(p.maxEl, 'f', 1),
        p.open ? QStringLiteral("does not set") : UtcSecondText(p.los),
        p.open ? dash : QString::number(p.losAz, 'f', 1),
        p.open || p.risenEarlier ? dash : DurationText(p.durationS),
        p.sunlitAtMax ? QStringLiteral("yes") : QStringLiteral("no"),
    };
}

bool PassColumnIsNumber(int column) {
    return column == NoradColumn || column == AosAzColumn || column == MaxElColumn ||
           column == LosAzColumn || column == DurationColumn;
}

const PassTable& ChosenPassCache::Passes(const SatelliteTable& satellites, int satelliteCount,
                                         const QString& name, const Observer& observer,
                                         double nowUnixS) {
    // The observer fields are compared exactly, so any change at all recomputes the table.
    const bool sameStation = observer_.latitudeDeg == observer.latitudeDeg &&
                             observer_.longitudeDeg == observer.longitudeDeg &&
                             observer_.heightKm == observer.heightKm &&
                             observer_.minElevationDeg == observer.minElevationDeg;
    // A table computed at N covers up to N + PASS_CACHE_DAYS days. It is reused until less than
    // one day of it remains, or until the clock goes back before N.
    const bool fresh = valid_ && name_ == name && sameStation &&
                       nowUnixS >= untilUnixS_ - PASS_CACHE_DAYS * 86400 &&
                       nowUnixS < untilUnixS_ - 86400;
    if (fresh) return table_;
    valid_ = true;
    name_ = name;
    observer_ = observer;
    untilUnixS_ = nowUnixS + PASS_CACHE_DAYS * 86400;
    // The computation counter rises only on a recompute, not on a reuse.
    ++computations_;
    const int index = FindSatellite(satellites, satelliteCount, name);
    // An unknown name caches an empty table, which is also reused until it goes stale.
    table_ = index > 0 ? SatellitePasses(satellites, index, observer, nowUnixS, untilUnixS_)
                       : PassTable{};
    return table_;
}

QString PassCountdownText(const std::vector<Pass>& passes, double nowUnixS) {
    // Whole seconds still to go, rounded up so that "in 0 s" is the event itself.
    auto countdown = [](const QString& event, double seconds) {
        // Rounding up makes 0.2 s count as 1. For example, 3661.5 s becomes 3662, shown as "AOS in
        // 1 h 01 min 02 s", while 95 s is shown as "1 min 35 s".
        const long long total = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
        const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
        QString text = event + QStringLiteral(" in ");
        if (h > 0)
            text += QString::number(h) + QStringLiteral(" h ") + TwoDigits(m);
        else
            text += QString::number(m);
        return text + QStringLiteral(" min ") + TwoDigits(s) + QStringLiteral(" s");
    };
    // Passes are expected in time order. The first pass whose LOS is not yet past decides the
    // result, and the instant of LOS still counts as up.
    for (const Pass& p : passes) {
        if (nowUnixS < p.aos) return countdown(QStringLiteral("AOS"), p.aos - nowUnixS);
        if (nowUnixS <= p.los) {
            if (p.open) return QStringLiteral("Up, does not set");
            return countdown(QStringLiteral("LOS"), p.los - nowUnixS);
        }
    }
    return QStringLiteral("No pass ahead");
}

// This overload only takes the passes out of the table's rows, in row order.
QString PassCountdownText(const PassTable& passes, double nowUnixS) {
    std::vector<Pass> list;
    list.reserve(passes.rows.size());
    for (const PassRow& row : passes.rows)
        list.push_back(row.pass);
    return PassCountdownText(list, nowUnixS);
}

} // namespace telmora
