#pragma once

#include "catalogue/SatelliteTable.h"
#include "config/StationConfig.h"
#include "orbit/PassFinder.h"

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace telmora {

// One pass of one satellite, as the pass list and the Passes window show it.
struct PassRow {
    QString satellite;
    int norad = -1; // catalogue number; -1 when line 1 has none
    Pass pass;
    double epochUnixS = 0; // the epoch of the elements the pass was computed from
};

// The passes of several satellites in AOS order, and what the search had to say about
// satellites it could not follow ("OSNSAT: decayed: ...").
struct PassTable {
    std::vector<PassRow> rows;
    QStringList messages;
};

// The catalogue number in columns 3-7 of element line 1: five digits, or a letter and four
// digits (A0123 is 100123; I and O are not used). -1 when the field is neither.
int NoradNumber(const std::string& line1);

// The epoch of element line 1 (YYDDD.dddddddd; 57-99 are 1957-1999) in Unix seconds.
double ElementEpochUnixS(double epoch);
// Days from the epoch to nowUnixS.
double ElementAgeDays(double epochUnixS, double nowUnixS);
// Whether elements of that age give guesses rather than predictions: older than maxAgeDays.
bool ElementsStale(double ageDays, double maxAgeDays);
// "13.0 days", "3000 days".
QString ElementAgeText(double ageDays);
// The line that marks predictions from stale elements, with the remedy: "Elements older
// than 14 days: ... File > Update elements ... telmora --update-elements".
QString StaleElementsWarning(double maxAgeDays);

// The station of conf.ini as the pass finder sees it.
Observer ObserverOf(const StationConfig& config, double minElevationDeg);

// The passes of satellite record index (1..count) between fromUnixS and toUnixS.
PassTable SatellitePasses(const SatelliteTable& satellites, int index, const Observer& observer,
                          double fromUnixS, double toUnixS);

// The passes of every satellite of the table (records 1..satelliteCount) in AOS order.
// A record repeated with the same name and element lines is listed once.
PassTable AllPasses(const SatelliteTable& satellites, int satelliteCount, const Observer& observer,
                    double fromUnixS, double toUnixS);

// The first record named name (exactly, or else ignoring letter case); 0 when none.
int FindSatellite(const SatelliteTable& satellites, int satelliteCount, const QString& name);

// "2018-01-21T00:12:03.250Z".
QString IsoUtcText(double unixS);
// "2018-01-21 00:12:03", rounded to the second.
QString UtcSecondText(double unixS);
// "9:05" (minutes and seconds) or "1:02:03" (hours, minutes and seconds).
QString DurationText(double seconds);

// The columns of a pass list for people: Satellite, NORAD, AOS (UTC), AOS Az, TCA (UTC),
// Max El, LOS (UTC), LOS Az, Duration, Sunlit.
enum PassColumn {
    SatelliteColumn,
    NoradColumn,
    AosColumn,
    AosAzColumn,
    TcaColumn,
    MaxElColumn,
    LosColumn,
    LosAzColumn,
    DurationColumn,
    SunlitColumn,
    PassColumnCount
};
QStringList PassColumnTitles();
// The texts of one row in those columns; an end the search did not find shows as
// "up before" or "does not set".
QStringList PassRowCells(const PassRow& row);
// Whether a column holds numbers (aligned right).
bool PassColumnIsNumber(int column);

// The passes of the chosen satellite for the countdown and the Passes window, kept until
// the satellite, the station or the minimum elevation change, or until less than a day of
// them is left; then computed again for the next PASS_CACHE_DAYS days.
class ChosenPassCache {
public:
    static constexpr double PASS_CACHE_DAYS = 2;

    const PassTable& Passes(const SatelliteTable& satellites, int satelliteCount,
                            const QString& name, const Observer& observer, double nowUnixS);
    // After the element file was read again.
    void Invalidate() { valid_ = false; }
    // How many times the passes were computed (for tests).
    int Computations() const { return computations_; }

private:
    bool valid_ = false;
    QString name_;
    Observer observer_;
    double untilUnixS_ = 0;
    PassTable table_;
    int computations_ = 0;
};

// The countdown to the next event of one satellite's passes at nowUnixS: "AOS in 12 min 03 s"
// before a pass, "LOS in 4 min 10 s" during one, with hours ("AOS in 2 h 05 min 00 s") when
// far, "Up, does not set" during an open pass and "No pass ahead" after the last one.
QString PassCountdownText(const std::vector<Pass>& passes, double nowUnixS);
QString PassCountdownText(const PassTable& passes, double nowUnixS);

} // namespace telmora
