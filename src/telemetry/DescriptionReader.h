#pragma once

#include "telemetry/Description.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace telmora {

// Reads one description (JSON, see docs/telemetry-format.md) and checks it against the
// schema: unknown keys, widths, fields out of the frame or overlapping, tables that do not
// rise, sections that lead in a circle. Each problem is one line "file:line: field: why".
// Returns false when there was any problem; the description is then not to be used.
bool ReadDescription(const QByteArray& text, const QString& file, Description& out,
                     QStringList& problems);

struct DescriptionSet {
    std::vector<Description> descriptions;
    QStringList problems; // one line each; a refused file does not stop the others
};

// Every *.json of the folders, in the order given; a later folder's file of the same name
// replaces an earlier one's (the user's own decoders win over the shipped ones).
DescriptionSet LoadDescriptions(const QStringList& folders);

// The shipped decoders beside the program (<prefix>/share/telmora/decoders, which the build
// folder mirrors) and the user's own in <config dir>/decoders.
QStringList DecoderFolders(const QString& programDir, const QString& configDir);

} // namespace telmora
