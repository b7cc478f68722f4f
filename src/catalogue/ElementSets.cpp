#include "catalogue/ElementSets.h"

#include "catalogue/CatalogueNumber.h"
#include "catalogue/OmmElements.h"
#include "catalogue/SatelliteName.h"
#include "common/ParseLeadingNumber.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"

#include <optional>

namespace telmora {

namespace {

// Reasons kept per parse; each later rejection only raises silencedMessages.
constexpr int kMessagesKept = 8;
constexpr std::size_t kLineLength = 69;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Columns from..to, counted from 1, of a line known to be long enough.
std::string_view Columns(std::string_view line, std::size_t from, std::size_t to) {
    // Example: Columns(line, 3, 7) is line.substr(2, 5), the five characters of columns 3 to 7.
    return line.substr(from - 1, to - from + 1);
}

// A field that must be a plain decimal number: blanks around it, an optional sign, digits
// with at most one point.
std::optional<double> StrictNumber(std::string_view field) {
    const std::string_view text = TrimBlanks(field);
    if (text.empty()) return std::nullopt;
    // Only one leading sign is allowed, and a sign alone fails below because no digit was seen.
    // Examples: " -12.5 " gives -12.5, "1.2.3" fails at the second point, "1e5" fails at 'e'.
    std::size_t i = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (IsDigit(text[i])) {
            digit = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    // The whole text has already been vetted character by character, so ParseLeadingNumber reads
    // all of it.
    return ParseLeadingNumber(text);
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!IsDigit(c)) return false;
    return true;
}

// An angle field within [0, limit].
bool AngleInRange(std::string_view line, std::size_t from, std::size_t to, double limit) {
    // A blank or malformed field fails just like an out-of-range one. Both ends of the range are
    // allowed, so 360 passes for the node and 180 for the inclination.
    const auto value = StrictNumber(Columns(line, from, to));
    return value && *value >= 0 && *value <= limit;
}

std::string_view TrimTrailingSpace(std::string_view line) {
    // Only trailing blanks and tabs go. A padded line still measures 69, while a line with leading
    // blanks is not taken for an element line.
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

QString Quoted(const std::string& name) {
    // Names are held as Windows-1252 bytes and are converted only for messages.
    return QStringLiteral("\"") + ShownName(FromWindows1252(name)) + QStringLiteral("\"");
}

// A set being collected from the lines of a download.
struct PendingSet {
    std::string name;
    std::string line1, line2;
    bool hasName = false;

    // A PendingSet holding only a name has no elements, and FinishSet drops it silently.
    bool HasElements() const { return !line1.empty() || !line2.empty(); }
};

void FinishSet(PendingSet& pending, ParsedElementSets& parsed) {
    // A name line followed by no element lines, such as each line of an HTML page, is neither a
    // set nor a rejection.
    if (!pending.HasElements()) {
        pending = PendingSet{};
        return;
    }
    // Checks run in order: a name, both lines, CheckElementLines, then the name length. A set
    // reports only its first fault, and CheckElementLines fills set.catalogueNumber before
    // LongNameRefusal uses it.
    const QString who = pending.hasName ? Quoted(pending.name) : QStringLiteral("a set");
    ElementSet set;
    if (!pending.hasName) {
        parsed.Reject(QStringLiteral("element lines without a name line"));
    } else if (pending.line1.empty() || pending.line2.empty()) {
        parsed.Reject(who + QStringLiteral(": not one line 1 and one line 2"));
    } else {
        const QString why = CheckElementLines(pending.line1, pending.line2, set.catalogueNumber);
        if (!why.isEmpty()) {
            parsed.Reject(who + QStringLiteral(": ") + why);
        } else if (pending.name.size() > static_cast<std::size_t>(kLongestSatelliteName)) {
            parsed.Reject(LongNameRefusal(static_cast<qsizetype>(pending.name.size()),
                                          set.catalogueNumber));
        } else {
            // The name is tamed only after its raw byte length has passed the limit.
            set.name = TamedNameBytes(pending.name);
            set.line1 = std::move(pending.line1);
            set.line2 = std::move(pending.line2);
            set.epochKey = EpochKey(set.line1);
            parsed.sets.push_back(std::move(set));
        }
    }
    // Every path resets pending, so the next name or element line starts a fresh set.
    pending = PendingSet{};
}

// slot points to PendingSet::line1 or PendingSet::line2, so one function fills either.
void AddElementLine(std::string_view line, std::string PendingSet::*slot, PendingSet& pending,
                    ParsedElementSets& parsed) {
    // A second line of the same kind starts a new set (two-line files have no names).
    if (!(pending.*slot).empty()) FinishSet(pending, parsed);
    // FinishSet clears the name as well. The line stored now therefore starts a set without a name
    // line, which is rejected when it closes.
    pending.*slot = std::string(line);
}

} // namespace

void ParsedElementSets::Reject(const QString& why) {
    // Every refusal is counted even when its message is dropped. With 10 rejections, 8 messages
    // are kept and silencedMessages is 2.
    ++rejected;
    if (messages.size() < kMessagesKept) {
        messages.append(why);
    } else {
        ++silencedMessages;
    }
}

int ElementLineChecksum(std::string_view line) {
    int sum = 0;
    // Column 69 holds the checksum itself and is left out; a shorter line sums only what it has.
    // Example: "1 -12" gives 1 + 1 + 1 + 2 = 5.
    const std::size_t end = std::min<std::size_t>(line.size(), 68);
    for (std::size_t i = 0; i < end; ++i) {
        if (IsDigit(line[i])) {
            sum += line[i] - '0';
        } else if (line[i] == '-') {
            sum += 1;
        }
    }
    return sum % 10;
}

bool HasValidChecksum(std::string_view line) {
    // Index 68 is column 69 and must be a digit equal to the sum. A longer line can pass here;
    // CheckElementLines refuses it for its length.
    return line.size() >= kLineLength && IsDigit(line[68]) &&
           line[68] - '0' == ElementLineChecksum(line);
}

double EpochKey(std::string_view line1) {
    // Columns 19 to 32 must read as five digits, a point, then digits.
    if (line1.size() < 32) return -1;
    const std::string_view epoch = Columns(line1, 19, 32);
    if (!AllDigits(epoch.substr(0, 5)) || epoch[5] != '.' || !AllDigits(epoch.substr(6))) return -1;
    const int yy = (epoch[0] - '0') * 10 + (epoch[1] - '0');
    // Example: "24001.50000000" gives year 2024 and day 1.5, so the key is 2024001.5.
    const int year = yy >= 57 ? 1900 + yy : 2000 + yy;
    return year * 1000.0 + ParseLeadingNumber(epoch.substr(2));
}

QString CheckElementLines(std::string_view line1, std::string_view line2, int& catalogueNumber) {
    if (line1.size() != kLineLength || line2.size() != kLineLength)
        return QStringLiteral("element lines are not 69 columns long");
    if (line1.substr(0, 2) != "1 " || line2.substr(0, 2) != "2 ")
        return QStringLiteral("element lines out of order");
    if (!HasValidChecksum(line1)) return QStringLiteral("bad checksum in line 1");
    if (!HasValidChecksum(line2)) return QStringLiteral("bad checksum in line 2");
    const int number = DecodeCatalogueNumber(Columns(line1, 3, 7));
    if (number < 0) return QStringLiteral("no catalogue number");
    if (number != DecodeCatalogueNumber(Columns(line2, 3, 7)))
        return QStringLiteral("lines of two different satellites");

    const double epoch = EpochKey(line1);
    // Recovers the day of year from the key: 2024001.5 - 1000 * 2024 = 1.5. Days from 1 up to but
    // not including 367 pass, which allows the 366th day of a leap year; a key of -1 fails the
    // first test.
    const double day = epoch - 1000 * static_cast<int>(epoch / 1000);
    if (epoch < 0 || day < 1 || day >= 367) return QStringLiteral("epoch out of range");
    if (!AngleInRange(line2, 9, 16, 180)) return QStringLiteral("inclination out of range");
    if (!AngleInRange(line2, 18, 25, 360)) return QStringLiteral("node out of range");
    // The eccentricity field has no point or sign, so only digits are accepted.
    if (!AllDigits(Columns(line2, 27, 33))) return QStringLiteral("eccentricity out of range");
    if (!AngleInRange(line2, 35, 42, 360)) return QStringLiteral("perigee out of range");
    if (!AngleInRange(line2, 44, 51, 360)) return QStringLiteral("mean anomaly out of range");
    const auto meanMotion = StrictNumber(Columns(line2, 53, 63));
    if (!meanMotion || *meanMotion <= 0) return QStringLiteral("mean motion out of range");
    // catalogueNumber is written only when every check has passed.
    catalogueNumber = number;
    return {};
}

ParsedElementSets ParseTleSets(std::string_view body) {
    ParsedElementSets parsed;
    PendingSet pending;
    for (const std::string& raw : SplitTextLines(body)) {
        const std::string_view line = TrimTrailingSpace(raw);
        // Element lines are recognised only by "1 " or "2 " at column 1; any other non-blank line
        // is a name.
        if (line.size() >= 2 && line[0] == '1' && line[1] == ' ') {
            AddElementLine(line, &PendingSet::line1, pending, parsed);
        } else if (line.size() >= 2 && line[0] == '2' && line[1] == ' ') {
            AddElementLine(line, &PendingSet::line2, pending, parsed);
        } else {
            const std::string_view name = TrimBlanks(raw);
            if (name.empty()) continue;
            // A name line closes the set before it, whether or not that set was complete.
            FinishSet(pending, parsed);
            pending.name = std::string(name);
            pending.hasName = true;
        }
    }
    // Closes the last set, since no following name line did.
    FinishSet(pending, parsed);
    return parsed;
}

ParsedElementSets ParseElementDownload(const QByteArray& body) {
    std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
    // Stripped before sniffing so that the first-character test can see '[' or '{'.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3); // UTF-8 byte order mark
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // JSON is recognised by its first non-blank character, and the copy handed on starts there.
    if (text[first] == '[' || text[first] == '{')
        return ParseOmmJson(QByteArray(text.data() + first, static_cast<int>(text.size() - first)));
    // CSV is tried next. Anything else goes to the three-line reader, which yields no sets for
    // text without element lines.
    if (LooksLikeOmmCsv(text.substr(first))) return ParseOmmCsv(text.substr(first));
    return ParseTleSets(text);
}

} // namespace telmora
