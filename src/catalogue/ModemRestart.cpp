/*
 * Finds the sat_app.ini line of a chosen satellite and takes its host, port text and program path
 * from it, and turns a port text into the integer shown on the status line. LookUpModemAssignment
 * stops at the first line whose name matches and keeps only the fields that the line reaches.
 * DisplayedPort turns the port text back into Windows-1252 bytes, parses the leading number and
 * rounds it half to even.
 */
#include "catalogue/ModemRestart.h"

#include "common/ParseLeadingNumber.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"
#include "config/ModemAssignments.h"

#include <QFile>
#include <limits>

namespace telmora {

namespace {
using Field = ModemAssignmentFields;
} // namespace

ModemAssignmentLookup LookUpModemAssignment(const QString& satAppPath, const QString& chosen) {
    ModemAssignmentLookup lookup;
    std::vector<std::string> lines;
    std::string problem;
    lookup.failure = ReadTextLines(QFile::encodeName(satAppPath).toStdString(), lines,
                                   kModemAssignmentFileLimitBytes, &problem);
    if (lookup.failure != FailureKind::None) {
        // A missing file is the usual "no modem programs"; anything else is told.
        if (lookup.failure != FailureKind::FileNotFound && !problem.empty())
            lookup.refusal = QStringLiteral("sat_app.ini %1 %2")
                                 .arg(satAppPath, QString::fromStdString(problem));
        return lookup;
    }
    // A file with no lines is reported as a failure. A file that is read but holds no matching
    // line leaves failure at None and matched false, so callers can tell the two apart.
    if (lines.empty()) {
        lookup.failure = FailureKind::Other;
        return lookup;
    }
    for (const std::string& line : lines) {
        const std::vector<std::string_view> fields = SplitAssignmentFields(line);
        // A line that splits into no fields ends the search as a failure, even when a later line
        // would have matched.
        if (fields.empty()) {
            lookup.failure = FailureKind::Other;
            return lookup;
        }
        if (AssignmentName(fields[Field::Name]) != chosen) continue;
        lookup.matched = true;
        lookup.fieldCount = static_cast<int>(fields.size());
        // Each field is taken only when the line reaches it, so a short matching line leaves the
        // later members empty, while fieldCount records how many fields there were.
        if (fields.size() > Field::Host) lookup.host = FromWindows1252(fields[Field::Host]);
        if (fields.size() > Field::Port) lookup.portField = FromWindows1252(fields[Field::Port]);
        if (fields.size() > Field::Program)
            lookup.program = AssignmentProgramPath(fields[Field::Program]);
        return lookup;
    }
    return lookup;
}

bool DisplayedPort(const QString& portField, int& port) {
    const QByteArray latin = ToWindows1252(portField);
    const double value = RoundHalfEven(
        ParseLeadingNumber({latin.constData(), static_cast<std::size_t>(latin.size())}));
    // The range test is written negated, so a NaN, which fails every comparison, is refused as
    // well as values beyond the int range.
    if (!(value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()))
        return false;
    port = static_cast<int>(value);
    return true;
}

} // namespace telmora
