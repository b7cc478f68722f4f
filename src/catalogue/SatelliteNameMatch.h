#pragma once

#include "catalogue/SatelliteTable.h"

#include <QString>
#include <QStringList>

namespace telmora {

// A satellite named by a user: on the command line, in FOLLOW.
struct SatelliteNameMatch {
    enum class Kind {
        Exact,     // the name as written
        Number,    // the catalogue number
        Unique,    // the only name equal to, or else beginning a word with, or else containing,
                   // the text without regard to case
        Several,   // more than one name contains the text: candidates holds them
        None,      // nothing fits: candidates holds the closest names
    };
    Kind kind = Kind::None;
    int index = 0;          // the satellite's record when found, else 0
    QStringList candidates; // Several: the names that fit; None: up to three closest names

    bool Found() const { return index > 0; }
};

// Finds the satellite a user means by text (blanks at both ends ignored): a name exactly as
// written first; then a catalogue number; then, ignoring letter case, the one name equal to
// the text, else the one name with a word that begins with it ("iss" is ISS (ZARYA) rather
// than SWISSCUBE), else the one name containing it. Several names that contain it, or none,
// find nothing and say which names come into question.
SatelliteNameMatch MatchSatelliteName(const SatelliteTable& satellites, int satelliteCount,
                                      const QString& text);

// What to tell when nothing was found: `no satellite named "iss x"; closest: ISS (ZARYA),
// ...` or `"ao" fits several satellites: AO-7, AO-73, ...`. Empty when found.
QString SatelliteNameProblem(const SatelliteNameMatch& match, const QString& text);

} // namespace telmora
