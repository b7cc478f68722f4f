#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

namespace telmora {

class Clock;
struct ElementUpdateSettings;
struct StationConfig;

// "--update-elements": downloads the element sets of every URL, merges them into the
// station's element file (config.TLEFILE) and prints the summary on out; failures are
// repeated on err. The download times are kept in the hidden file of configDir. Runs a local
// event loop until the update has finished. Returns the exit status: 0 when every URL was
// downloaded or skipped by the 2-hour rule and the file could be written, 1 otherwise.
int RunUpdateElementsCommand(const StationConfig& config, const QString& configDir,
                             const QStringList& urls, double updateHours, QTextStream& out,
                             QTextStream& err);

// The same with the station's TLE_URL and TLE_UPDATE_H.
int RunUpdateElementsCommand(const StationConfig& config, const QString& configDir,
                             QTextStream& out, QTextStream& err);

// The same with given settings and clock.
int RunUpdateElementsCommand(const ElementUpdateSettings& settings, const Clock& clock,
                             QTextStream& out, QTextStream& err);

} // namespace telmora
