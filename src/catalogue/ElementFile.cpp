/*
 * Parses a two-line element file into the satellite table and fills the satellite list.
 * FillSatelliteTable walks the lines once, opening a record at each name line and reading the
 * element lines after it by fixed columns. LoadElementFile reads the file, gathers warnings and
 * refills Combo1. SelectElements later copies one stored record, found by its exact name, into the
 * selected elements.
 */
#include "catalogue/ElementFile.h"

#include "catalogue/CatalogueNumber.h"
#include "catalogue/SatelliteName.h"
#include "common/MainView.h"
#include "common/ParseLeadingNumber.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"

#include <QFile>
#include <cmath>

namespace telmora {

namespace {

constexpr int kRefusalsTold = 5; // the rest are counted in one more line

// Columns from..to, counted from 1; shorter or empty where the line ends earlier.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t to) {
    // A line that ends before column from gives an empty view, and substr clips a line that ends
    // inside the range, so a short last field is read as far as it goes.
    if (line.size() < from) return {};
    return line.substr(from - 1, to - from + 1);
}

double Number(std::string_view line, std::size_t from, std::size_t to) {
    return ParseLeadingNumber(Columns(line, from, to));
}

// "0." followed by the columns: the implied leading decimal point of the element lines.
double ImpliedFraction(std::string_view line, std::size_t from, std::size_t to) {
    std::string text = "0.";
    text.append(Columns(line, from, to));
    return ParseLeadingNumber(text);
}

// The element set number: the whole field must be a number, blanks around it allowed;
// otherwise the previous value stays.
void ReadElementSet(std::string_view field, int& elementSet) {
    const std::string_view text = TrimBlanks(field);
    if (text.empty()) return;
    // One sign is allowed, and after it only digits and dots with at least one digit: " 999" gives
    // 999, while "99a" or "." leave elementSet as it was. The value is rounded with RoundHalfEven
    // and is kept only when it lies in -32768..32767.
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool digit = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.') {
            return;
        }
    }
    if (!digit) return;
    const double value = RoundHalfEven(ParseLeadingNumber(text));
    if (value >= -32768 && value <= 32767) elementSet = static_cast<int>(value);
}

// Columns 3-7 of either element line; a field that is no number leaves the value as it is.
void ReadCatalogueNumber(std::string_view line, SatelliteRecord& r) {
    const int number = DecodeCatalogueNumber(Columns(line, 3, 7));
    if (number >= 0) r.CatalogueNumber = number;
}

void ReadLine1(std::string& line, SatelliteRecord& r) {
    ReadCatalogueNumber(line, r);
    r.Epoch = Number(line, 19, 33);
    r.Decay = ImpliedFraction(line, 36, 43); // the sign column 34 is not read
    ReadElementSet(Columns(line, 66, 68), r.ElementSet);
    // The line is moved into the record only after every field has been read from it.
    r.Line1 = std::move(line);
}

void ReadLine2(std::string& line, SatelliteRecord& r) {
    ReadCatalogueNumber(line, r);
    r.Inclination = Number(line, 9, 16);
    r.RAAN = Number(line, 18, 25);
    r.Eccentricity = ImpliedFraction(line, 27, 33);
    r.ArgPerigee = Number(line, 35, 42);
    r.MeanAnomaly = Number(line, 44, 51);
    r.MeanMotion = Number(line, 53, 63);
    r.RevNumber = Number(line, 64, 68);
    r.Line2 = std::move(line);
}

} // namespace

QStringList FillSatelliteTable(std::vector<std::string> lines, SatelliteTable& table,
                               long long* satellitesInFile, QStringList* refusals) {
    QStringList names;
    long long count = 0; // goes on past the capacity; those records are not stored
    // A satellite whose name is too long is skipped with its element lines; its catalogue
    // number, for the message, is in them.
    bool refusing = false;
    qsizetype refusedLength = 0;
    int refusedNumber = -1;
    int refused = 0;
    const auto tellRefused = [&] {
        if (!refusing) return;
        refusing = false;
        ++refused;
        if (refusals != nullptr && refused <= kRefusalsTold)
            refusals->append(LongNameRefusal(refusedLength, refusedNumber));
    };
    for (std::string& line : lines) {
        // This is computed before the line is classified, so it describes the record opened by the
        // last name line. An element line is stored only when a name has been seen, that satellite
        // is not being refused, and its index lies in 1..Capacity.
        const bool stored = !refusing && count >= 1 && count <= SatelliteTable::Capacity;
        if (line.size() >= 2 && line[0] == '1' && line[1] == ' ') {
            // The first element line whose columns 3-7 decode supplies the refused satellite's
            // number for its message. When neither line decodes, the number stays -1.
            if (refusing && refusedNumber < 0)
                refusedNumber = DecodeCatalogueNumber(Columns(line, 3, 7));
            if (stored) ReadLine1(line, table[static_cast<int>(count)]);
        } else if (line.size() >= 2 && line[0] == '2' && line[1] == ' ') {
            if (refusing && refusedNumber < 0)
                refusedNumber = DecodeCatalogueNumber(Columns(line, 3, 7));
            if (stored) ReadLine2(line, table[static_cast<int>(count)]);
        } else {
            const std::string_view name = TrimBlanks(line);
            if (name.empty()) continue;
            // A new name ends any refusal, so the previous long-named satellite is reported here,
            // before this name is judged. Blank lines do neither.
            tellRefused();
            if (name.size() > static_cast<std::size_t>(kLongestSatelliteName)) {
                refusing = true;
                refusedLength = static_cast<qsizetype>(name.size());
                refusedNumber = -1;
                continue;
            }
            // count goes on past the capacity so that satellitesInFile covers the whole file.
            // Records are written only for 1..Capacity, so the table is indexed from 1.
            ++count;
            if (count > SatelliteTable::Capacity) continue;
            SatelliteRecord& record = table[static_cast<int>(count)];
            // The slot is reset so that a satellite lacking an element line does not keep values
            // from an earlier load.
            record = SatelliteRecord{};
            record.Name = TamedName(FromWindows1252(name));
            names.append(record.Name);
        }
    }
    // The last satellite may be refused with no name line after it, so it is reported here. With 8
    // refusals, 5 are named and one line tells of 3 more.
    tellRefused();
    if (refusals != nullptr && refused > kRefusalsTold)
        refusals->append(QStringLiteral("%1 more satellites refused for their long names")
                             .arg(refused - kRefusalsTold));
    if (satellitesInFile != nullptr) *satellitesInFile = count;
    return names;
}

QString CapacityWarning(long long satellitesInFile) {
    if (satellitesInFile <= SatelliteTable::Capacity) return {};
    return QStringLiteral("The element file holds %1 satellites; only the first %2 are listed.")
        .arg(satellitesInFile)
        .arg(SatelliteTable::Capacity);
}

void LoadElementFile(const QString& tlePath, SatelliteTable& table, MainView& view,
                     QStringList* warnings) {
    std::vector<std::string> lines;
    std::string problem;
    const FailureKind failure = ReadTextLines(QFile::encodeName(tlePath).toStdString(), lines,
                                              kElementFileLimitBytes, &problem);
    ReportFailure(view, failure);
    // A missing file keeps the list empty without a word, as ever; a refused one is told.
    if (warnings != nullptr && failure != FailureKind::None &&
        failure != FailureKind::FileNotFound && !problem.empty())
        warnings->append(
            QStringLiteral("element file %1 %2").arg(tlePath, QString::fromStdString(problem)));
    // The table is filled even after a failed read, from whatever lines were returned, so the list
    // is cleared and refilled in every case.
    long long satellitesInFile = 0;
    const QStringList names =
        FillSatelliteTable(std::move(lines), table, &satellitesInFile, warnings);
    const QString warning = CapacityWarning(satellitesInFile);
    if (warnings != nullptr && !warning.isEmpty()) warnings->append(warning);
    view.ClearList(Control::Combo1);
    view.AddListItems(Control::Combo1, names);
    if (view.ListCount(Control::Combo1) > 0) view.SelectByText(view.ListItem(Control::Combo1, 0));
}

bool SelectElements(const SatelliteTable& table, const QString& name, SelectedElements& selected,
                    QString& compactName) {
    // The search covers all Capacity slots and stops at the first exact, case-sensitive match.
    // Nothing is written to selected or compactName unless a match is found.
    if (name.isEmpty()) return false;
    for (int i = 1; i <= SatelliteTable::Capacity; ++i) {
        const SatelliteRecord& r = table[i];
        if (r.Name != name) continue;
        compactName = r.Name;
        // compactName is the stored name with every space removed: "ISS (ZARYA)" becomes
        // "ISS(ZARYA)".
        compactName.remove(QLatin1Char(' '));
        selected.Epoch = r.Epoch;
        selected.Inclination = r.Inclination;
        selected.RAAN = r.RAAN;
        selected.Eccentricity = r.Eccentricity;
        selected.ArgPerigee = r.ArgPerigee;
        selected.MeanAnomaly = r.MeanAnomaly;
        selected.MeanMotion = r.MeanMotion;
        selected.Decay = r.Decay;
        selected.RevNumber = r.RevNumber;
        selected.Line1 = r.Line1;
        selected.Line2 = r.Line2;
        return true;
    }
    return false;
}

} // namespace telmora
