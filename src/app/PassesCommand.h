#pragma once

#include "catalogue/SatelliteTable.h"
#include "config/StationConfig.h"

#include <QStringList>
#include <QTextStream>

namespace telmora {

class Clock;

// Exit codes of the pass list.
constexpr int PASSES_OK = 0;
constexpr int PASSES_UNKNOWN_SATELLITE = 1; // also: no satellite in the element file
constexpr int PASSES_USAGE = 2;

// The usage line of the pass list.
QString PassesUsage();

// `telmora --passes [NAME] [--from "YYYY-MM-DD hh:mm:ss"] [--days N] [--min-el DEG] [--csv]`:
// the passes of one satellite (NAME) or of all satellites of the element file, from --from
// (UTC, default now) for --days days (default 2), above --min-el degrees, in AOS
// order; an aligned table for people or, with --csv, comma-separated values. args are the
// words after --passes without --config-dir; config and satellites (records
// 1..satelliteCount) are the loaded station and element file; --min-el defaults to the
// station's MIN_EL. Options also take the form --days=N. Messages about satellites that
// cannot be followed (decayed, damaged) go to err. Returns the exit code.
int RunPassesCommand(const QStringList& args, const StationConfig& config,
                     const SatelliteTable& satellites, int satelliteCount, const Clock& clock,
                     QTextStream& out, QTextStream& err);

} // namespace telmora
