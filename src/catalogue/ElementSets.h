#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <vector>

namespace telmora {

// One element set of a download, already in the form the element file holds: a name line
// and two element lines of 69 columns with valid checksums.
struct ElementSet {
    std::string name;  // 8-bit name line, blanks at both ends removed
    std::string line1; // "1 ..." 69 columns
    std::string line2; // "2 ..." 69 columns
    int catalogueNumber = -1;
    double epochKey = 0; // EpochKey(line1)
};

// The sets found in a download and what was turned away.
struct ParsedElementSets {
    std::vector<ElementSet> sets;
    int rejected = 0;     // bad checksum, a field out of range or missing, no name or a
                          // name longer than kLongestSatelliteName
    int tooLarge = 0;     // catalogue number above 339999: no element line can hold it
    QStringList messages; // why, for the first few of them
    int silencedMessages = 0;

    void Reject(const QString& why);
};

// Checksum of an element line: the digits of columns 1 to 68 added up, a minus sign
// counting one, modulo 10. Column 69 holds it.
int ElementLineChecksum(std::string_view line);
bool HasValidChecksum(std::string_view line);

// The epoch of an element line 1 as a number that orders in time: the four-digit year times
// 1000 plus the day of the year with its fraction. Two-digit years 57 to 99 are 1957 to
// 1999, as element sets have always been dated; the others are 2000 to 2056. -1 when
// columns 19 to 32 hold no epoch.
double EpochKey(std::string_view line1);

// Checks a pair of element lines: their form, checksums, matching catalogue numbers and
// every field in its range. Returns an empty text and sets catalogueNumber when they are
// sound, otherwise why not.
QString CheckElementLines(std::string_view line1, std::string_view line2, int& catalogueNumber);

// Three-line sets (name, line 1, line 2) as the element file reader reads them. Element
// lines without a name, an incomplete set or a set that fails CheckElementLines are
// rejected; text lines without element lines (an HTML page) are no sets at all.
ParsedElementSets ParseTleSets(std::string_view body);

// A download in any of the formats offered: OMM JSON (an array of objects), OMM CSV (found
// by its header line) or three-line sets. Names longer than kLongestSatelliteName are
// rejected with their sets; control characters in names are replaced (TamedNameBytes).
ParsedElementSets ParseElementDownload(const QByteArray& body);

} // namespace telmora
