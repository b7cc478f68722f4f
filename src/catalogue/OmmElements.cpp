/*
 * Converts Orbit Mean-elements Message records, read from CSV or JSON, into three-line element
 * sets with fixed columns and checksums. ParseOmmCsv and ParseOmmJson turn each row or object into
 * an OmmRecord indexed by OmmKey. AddOmmRecord then hands the record to ConvertRecord, which
 * builds each column through a small formatting helper. Any helper that meets a value it cannot
 * write throws Rejection; AddOmmRecord catches it and records the reason in ParsedElementSets
 * under the object's name, so one bad record does not stop the rest. The finished lines are
 * checked again by CheckElementLines before a set is kept.
 */
#include "catalogue/OmmElements.h"

#include "catalogue/CatalogueNumber.h"
#include "catalogue/SatelliteName.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"

#include <QDate>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdio>

namespace telmora {

namespace {

// The order must match OmmKey: OmmKeyName indexes this array by the key's value, and
// OmmKeyFromName turns the indices back into keys.
constexpr const char* kKeyNames[kOmmKeyCount] = {
    "OBJECT_NAME",     "OBJECT_ID",           "EPOCH",
    "MEAN_MOTION",     "ECCENTRICITY",        "INCLINATION",
    "RA_OF_ASC_NODE",  "ARG_OF_PERICENTER",   "MEAN_ANOMALY",
    "EPHEMERIS_TYPE",  "CLASSIFICATION_TYPE", "NORAD_CAT_ID",
    "ELEMENT_SET_NO",  "REV_AT_EPOCH",        "BSTAR",
    "MEAN_MOTION_DOT", "MEAN_MOTION_DDOT",
};

// Thrown inside the conversion of one record only; caught right there and counted.
struct Rejection {
    // The reason text, shown after the quoted object name in the message.
    QString why;
};

// snprintf returns the length the whole text would have; a text longer than the buffer
// (a number of 300 digits) is kept cut to the buffer, which no column check accepts.
template <typename... Args> std::string Format(const char* format, Args... args) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    // A negative result gives an empty string. The limit of 63 keeps the terminating zero out, so
    // a 70-character text gives n = 70 and keeps its first 63 bytes.
    return std::string(buffer,
                       std::min(static_cast<std::size_t>(std::max(n, 0)), sizeof buffer - 1));
}

class RecordReader {
public:
    explicit RecordReader(const OmmRecord& record) : record_(record) {}

    QString Text(OmmKey key) const {
        const auto& value = record_.Get(key);
        // An absent field and an empty one both give an empty text after trimming, and Number
        // treats the two alike.
        return value ? value->trimmed() : QString();
    }

    // A finite number; fallback when the field is absent or empty, a rejection when there
    // is no fallback.
    double Number(OmmKey key, std::optional<double> fallback = std::nullopt) const {
        const QString text = Text(key);
        if (text.isEmpty()) {
            if (fallback) return *fallback;
            throw Rejection{QStringLiteral("no ") + QLatin1String(OmmKeyName(key))};
        }
        bool ok = false;
        // Texts that parse as infinity or NaN are refused here, along with texts that do not parse
        // at all.
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value)) throw Rejection{Bad(key)};
        // Adding 0.0 turns -0.0 into +0.0, so a field of "-0" later formats without a minus sign.
        return value + 0.0; // no negative zero in the columns
    }

    long long Whole(OmmKey key, std::optional<double> fallback = std::nullopt) const {
        const double value = Number(key, fallback);
        // The 1e15 bound keeps the value well inside long long and within the range where doubles
        // hold whole numbers exactly; 3.5 and 2e16 are both rejected.
        if (value != std::floor(value) || std::fabs(value) > 1e15) throw Rejection{Bad(key)};
        return static_cast<long long>(value);
    }

    static QString Bad(OmmKey key) {
        return QLatin1String(OmmKeyName(key)) + QStringLiteral(" out of range");
    }

private:
    const OmmRecord& record_;
};

bool Digits(QStringView text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

int Number(QStringView digits) {
    return digits.toInt();
}

// Columns 10-17: launch year, launch number and piece from "1998-067A".
std::string InternationalDesignator(const QString& objectId) {
    const QStringView id(objectId);
    // The piece starts at index 8, after "YYYY-NNN".
    const QStringView piece = id.mid(8);
    bool letters = piece.size() >= 1 && piece.size() <= 3;
    for (QChar c : piece)
        letters = letters && c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    // Any other shape, an empty OBJECT_ID included, gives eight blanks instead of a rejection.
    if (id.size() < 9 || !Digits(id.left(4)) || id[4] != QLatin1Char('-') ||
        !Digits(id.mid(5, 3)) || !letters)
        return std::string(8, ' ');
    // Example: "1998-067A" gives "98" + "067" + "A" = "98067A", padded to "98067A  ".
    std::string text =
        (id.mid(2, 2).toString() + id.mid(5, 3).toString() + piece.toString()).toStdString();
    text.resize(8, ' ');
    return text;
}

// Columns 19-32, "YYDDD.DDDDDDDD", from an ISO 8601 date and time in UTC:
// "2018-01-21T05:05:20.837472", the fraction of the second optional, a "Z" allowed.
std::string EpochColumns(const QString& text) {
    const Rejection bad{QStringLiteral("EPOCH out of range")};
    QStringView t(text);
    // Worked example: "2018-01-21T05:05:20.837472" is day 21 and 18320.837472 s, which is
    // 18320837472000 ns. Dividing by 864000 gives exactly 21204673 units, written as
    // "18021.21204673".
    if (t.endsWith(QLatin1Char('Z'))) t.chop(1);
    if (t.size() < 19 || !Digits(t.mid(0, 4)) || t[4] != QLatin1Char('-') || !Digits(t.mid(5, 2)) ||
        t[7] != QLatin1Char('-') || !Digits(t.mid(8, 2)) ||
        (t[10] != QLatin1Char('T') && t[10] != QLatin1Char(' ')) || !Digits(t.mid(11, 2)) ||
        t[13] != QLatin1Char(':') || !Digits(t.mid(14, 2)) || t[16] != QLatin1Char(':') ||
        !Digits(t.mid(17, 2)))
        throw bad;
    QStringView fraction = t.mid(19);
    if (!fraction.isEmpty()) {
        // The fraction may hold the point and at most nine digits, the nanosecond resolution that
        // scale covers.
        if (fraction[0] != QLatin1Char('.') || fraction.size() > 10 || !Digits(fraction.mid(1)))
            throw bad;
        fraction = fraction.mid(1);
    }
    int year = Number(t.mid(0, 4));
    const QDate date(year, Number(t.mid(5, 2)), Number(t.mid(8, 2)));
    const int hour = Number(t.mid(11, 2)), minute = Number(t.mid(14, 2));
    const int second = Number(t.mid(17, 2));
    // A leap second of 60 is allowed. 23:59:60 gives exactly 100000000 units, which the step below
    // rolls over to the next day.
    if (!date.isValid() || hour > 23 || minute > 59 || second > 60) throw bad;
    long long nanoseconds = ((hour * 60LL + minute) * 60 + second) * 1000000000LL;
    long long scale = 100000000;
    for (QChar c : fraction) {
        nanoseconds += (c.unicode() - '0') * scale;
        scale /= 10;
    }
    // One unit of the eighth decimal of a day is 864 microseconds.
    long long units = (nanoseconds + 432000) / 864000;
    int day = date.dayOfYear();
    // Rounding up near midnight can make a whole day. The epoch then moves to the next day, and
    // past the year's last day to day 1 of the following year.
    if (units >= 100000000) {
        units -= 100000000;
        if (++day > date.daysInYear()) {
            day = 1;
            ++year;
        }
    }
    // The two-digit year in the columns is accepted only for 1957 to 2056, checked after any
    // rollover.
    if (year < 1957 || year > 2056) throw bad;
    return Format("%02d%03d.%08lld", year % 100, day, units);
}

// Columns 34-43: the first derivative term, " .NNNNNNNN" or "-.NNNNNNNN".
std::string DerivativeColumns(double value) {
    // Example: -0.00012345 formats as "0.00012345" and becomes "-.00012345". A magnitude that
    // reaches 1 after rounding, such as 0.999999999, starts with another digit and is refused.
    const std::string digits = Format("%.8f", std::fabs(value));
    if (digits[0] != '0') throw Rejection{RecordReader::Bad(OmmKey::MEAN_MOTION_DOT)};
    return (value < 0 ? "-" : " ") + digits.substr(1);
}

// An 8-column field with an implied leading point and a power of ten: " 38550-4" is
// 0.38550e-4. Throws when the value is too large for it.
std::string ExponentColumns(double value, OmmKey key) {
    const double magnitude = std::fabs(value);
    if (magnitude == 0) return " 00000+0";
    // Example: 0.000038550 has log10 of about -4.41, so the exponent is -4. The mantissa is
    // 3.855e-5 × 1e9 = 38550, and the field is " 38550-4".
    int exponent = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    // Below 1e-10 the exponent is held at -9, so the mantissa rounds toward 0 and very small
    // values come out as " 00000+0".
    if (exponent < -9) exponent = -9;
    long long mantissa = std::llround(magnitude * std::pow(10.0, 5 - exponent));
    // Rounding can reach 100000: 0.999996 gives exponent 0 and a mantissa of 99999.6, which rounds
    // to 100000. The mantissa is then divided by ten and the exponent raised to 1.
    if (mantissa >= 100000) {
        mantissa = std::llround(static_cast<double>(mantissa) / 10);
        ++exponent;
    }
    // An exponent above 9 means a magnitude of 1e9 or more, which one exponent digit cannot hold.
    if (exponent > 9) throw Rejection{RecordReader::Bad(key)};
    if (mantissa == 0) return " 00000+0";
    return Format("%c%05lld%c%d", value < 0 ? '-' : ' ', mantissa, exponent < 0 ? '-' : '+',
                  std::abs(exponent));
}

std::string AngleColumns(double value, double limit, OmmKey key) {
    if (value < 0 || value > limit) throw Rejection{RecordReader::Bad(key)};
    // At a width of 8, the largest allowed value, 360.0000, just fills the columns.
    return Format("%8.4f", value);
}

std::string NameLine(const QString& objectName, int number) {
    QString name = objectName;
    // Characters below 0x20 become blanks before the name is encoded, so a tab or line break in
    // OBJECT_NAME cannot split the three-line set.
    for (QChar& c : name)
        if (c.unicode() < 0x20) c = QLatin1Char(' ');
    const QByteArray bytes = ToWindows1252(name);
    std::string line = TamedNameBytes(TrimBlanks(std::string_view(bytes.constData(), bytes.size())));
    if (line.empty()) throw Rejection{QStringLiteral("no OBJECT_NAME")};
    if (line.size() > static_cast<std::size_t>(kLongestSatelliteName))
        throw Rejection{LongNameRefusal(static_cast<qsizetype>(line.size()), number)};
    // A name beginning "1 " or "2 " is refused, because it would read as an element line in the
    // file.
    if (line.size() >= 2 && (line[0] == '1' || line[0] == '2') && line[1] == ' ')
        throw Rejection{QStringLiteral("a name that reads as an element line")};
    return line;
}

ElementSet ConvertRecord(const RecordReader& r, int number) {
    ElementSet set;
    set.name = NameLine(r.Text(OmmKey::OBJECT_NAME), number);
    const std::string catalogue = EncodeCatalogueNumber(number);

    const QString classification = r.Text(OmmKey::CLASSIFICATION_TYPE);
    // Only the first character is used, and an empty field gives 'U'. A character outside Latin-1
    // converts to 0 and fails the A–Z test.
    const char classChar = classification.isEmpty() ? 'U' : classification[0].toLatin1();
    if (classChar < 'A' || classChar > 'Z')
        throw Rejection{RecordReader::Bad(OmmKey::CLASSIFICATION_TYPE)};
    // An absent EPHEMERIS_TYPE counts as 0 and an absent ELEMENT_SET_NO as 999. Each must fit its
    // columns: one digit and four digits.
    const long long ephemeris = r.Whole(OmmKey::EPHEMERIS_TYPE, 0);
    if (ephemeris < 0 || ephemeris > 9) throw Rejection{RecordReader::Bad(OmmKey::EPHEMERIS_TYPE)};
    const long long elementSet = r.Whole(OmmKey::ELEMENT_SET_NO, 999);
    if (elementSet < 0 || elementSet > 9999)
        throw Rejection{RecordReader::Bad(OmmKey::ELEMENT_SET_NO)};

    // The checksum digit is not part of this text yet; it is appended once both lines are
    // complete.
    std::string line1 =
        "1 " + catalogue + classChar + ' ' + InternationalDesignator(r.Text(OmmKey::OBJECT_ID)) +
        ' ' + EpochColumns(r.Text(OmmKey::EPOCH)) + ' ' +
        DerivativeColumns(r.Number(OmmKey::MEAN_MOTION_DOT, 0)) + ' ' +
        ExponentColumns(r.Number(OmmKey::MEAN_MOTION_DDOT, 0), OmmKey::MEAN_MOTION_DDOT) + ' ' +
        ExponentColumns(r.Number(OmmKey::BSTAR, 0), OmmKey::BSTAR) + ' ' +
        static_cast<char>('0' + ephemeris) + ' ' + Format("%4lld", elementSet);

    const double eccentricity = r.Number(OmmKey::ECCENTRICITY);
    // The eccentricity is written as seven digits after an implied point: 0.0006703 becomes
    // "0006703". A value that rounds to 1 is refused.
    const long long eccentricityDigits = std::llround(eccentricity * 1e7);
    if (eccentricity < 0 || eccentricityDigits >= 10000000)
        throw Rejection{RecordReader::Bad(OmmKey::ECCENTRICITY)};
    const double meanMotion = r.Number(OmmKey::MEAN_MOTION);
    // 15.50103472 fills the 11 columns exactly. A mean motion of 100 or more gives 12 characters
    // and is refused by the size test.
    const std::string meanMotionColumns = Format("%11.8f", meanMotion);
    if (meanMotion <= 0 || meanMotionColumns.size() != 11)
        throw Rejection{RecordReader::Bad(OmmKey::MEAN_MOTION)};
    const long long revolutions = r.Whole(OmmKey::REV_AT_EPOCH, 0);
    if (revolutions < 0) throw Rejection{RecordReader::Bad(OmmKey::REV_AT_EPOCH)};

    std::string line2 =
        "2 " + catalogue + ' ' +
        AngleColumns(r.Number(OmmKey::INCLINATION), 180, OmmKey::INCLINATION) + ' ' +
        AngleColumns(r.Number(OmmKey::RA_OF_ASC_NODE), 360, OmmKey::RA_OF_ASC_NODE) + ' ' +
        Format("%07lld", eccentricityDigits) + ' ' +
        AngleColumns(r.Number(OmmKey::ARG_OF_PERICENTER), 360, OmmKey::ARG_OF_PERICENTER) + ' ' +
        AngleColumns(r.Number(OmmKey::MEAN_ANOMALY), 360, OmmKey::MEAN_ANOMALY) + ' ' +
        meanMotionColumns + Format("%5lld", revolutions % 100000); // the count wraps in 5 columns

    // The checksums are appended before CheckElementLines, so it sees the complete lines.
    line1 += static_cast<char>('0' + ElementLineChecksum(line1));
    line2 += static_cast<char>('0' + ElementLineChecksum(line2));
    const QString why = CheckElementLines(line1, line2, set.catalogueNumber);
    if (!why.isEmpty()) throw Rejection{why};
    set.line1 = std::move(line1);
    set.line2 = std::move(line2);
    set.epochKey = EpochKey(set.line1);
    return set;
}

// Splits one CSV line into fields; double quotes enclose fields that hold commas, and a
// doubled quote inside them stands for one.
QStringList CsvFields(std::string_view line) {
    QStringList fields;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Inside quotes, "" adds one quote and a lone quote closes the quoting. Characters
            // after a closing quote are still appended up to the next comma. Example: "a,""b""",c
            // gives a,"b" and c.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.append(QString::fromUtf8(field.data(), static_cast<int>(field.size())));
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field is appended after the loop, so an empty line gives one empty field and a
    // trailing comma gives one extra empty field.
    fields.append(QString::fromUtf8(field.data(), static_cast<int>(field.size())));
    return fields;
}

} // namespace

const char* OmmKeyName(OmmKey key) {
    // There is no range check: key must be one of the declared OmmKey values.
    return kKeyNames[static_cast<int>(key)];
}

std::optional<OmmKey> OmmKeyFromName(QStringView name) {
    // Servers write the names in capitals: one hash look-up for them, a search for others.
    static const QHash<QString, OmmKey> exact = [] {
        QHash<QString, OmmKey> keys;
        for (int i = 0; i < kOmmKeyCount; ++i)
            keys.insert(QString::fromLatin1(kKeyNames[i]), static_cast<OmmKey>(i));
        return keys;
    }();
    const auto found = exact.constFind(name.toString());
    if (found != exact.constEnd()) return *found;
    // Example: "norad_cat_id" misses the hash and is found by this case-insensitive loop.
    for (int i = 0; i < kOmmKeyCount; ++i)
        if (name.compare(QLatin1String(kKeyNames[i]), Qt::CaseInsensitive) == 0)
            return static_cast<OmmKey>(i);
    return std::nullopt;
}

bool AddOmmRecord(const OmmRecord& record, ParsedElementSets& parsed) {
    const RecordReader reader(record);
    const QString who =
        QStringLiteral("\"") + ShownName(reader.Text(OmmKey::OBJECT_NAME)) + QStringLiteral("\"");
    try {
        // NORAD_CAT_ID has no fallback, so a record without it is rejected as "no NORAD_CAT_ID".
        const long long number = reader.Whole(OmmKey::NORAD_CAT_ID);
        if (number < 0) throw Rejection{RecordReader::Bad(OmmKey::NORAD_CAT_ID)};
        // Numbers above the largest writable catalogue number are counted in tooLarge with their
        // own message, apart from the rejections.
        if (number > kLargestTleCatalogueNumber) {
            ++parsed.tooLarge;
            parsed.messages.append(who + QStringLiteral(" (") + QString::number(number) +
                                   QStringLiteral("): skipped, a catalogue number above ") +
                                   QString::number(kLargestTleCatalogueNumber) +
                                   QStringLiteral(" cannot be written in an element file"));
            return false;
        }
        parsed.sets.push_back(ConvertRecord(reader, static_cast<int>(number)));
        return true;
    } catch (const Rejection& rejection) {
        parsed.Reject(who + QStringLiteral(": ") + rejection.why);
        return false;
    }
}

bool LooksLikeOmmCsv(std::string_view text) {
    // Only the first line is tested. It must contain a comma and both column names, matched
    // case-sensitively here, although the header itself is later matched ignoring case.
    const std::string_view header = text.substr(0, text.find_first_of("\r\n"));
    return header.find(',') != std::string_view::npos &&
           header.find("NORAD_CAT_ID") != std::string_view::npos &&
           header.find("EPOCH") != std::string_view::npos;
}

ParsedElementSets ParseOmmCsv(std::string_view text) {
    ParsedElementSets parsed;
    const std::vector<std::string> lines = SplitTextLines(text);
    std::vector<std::optional<OmmKey>> columns;
    bool header = true;
    for (const std::string& line : lines) {
        // Blank lines are skipped everywhere, so the first non-blank line becomes the header.
        if (TrimBlanks(line).empty()) continue;
        const QStringList fields = CsvFields(line);
        if (header) {
            for (const QString& name : fields)
                columns.push_back(OmmKeyFromName(QStringView(name).trimmed()));
            header = false;
            continue;
        }
        // A row whose field count differs from the header's is rejected whole, not matched field
        // by field.
        if (static_cast<std::size_t>(fields.size()) != columns.size()) {
            parsed.Reject(QStringLiteral("a CSV row of ") + QString::number(fields.size()) +
                          QStringLiteral(" fields under a header of ") +
                          QString::number(columns.size()));
            continue;
        }
        OmmRecord record;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i]) record.Set(*columns[i], fields[static_cast<int>(i)]);
        AddOmmRecord(record, parsed);
    }
    return parsed;
}

ParsedElementSets ParseOmmJson(const QByteArray& json) {
    ParsedElementSets parsed;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        parsed.messages.append(QStringLiteral("not readable as JSON: ") + error.errorString());
        return parsed;
    }
    // A top-level object is taken as a one-element array. Any other non-array document gives an
    // empty array and so no records.
    const QJsonArray items = document.isObject() ? QJsonArray{document.object()} : document.array();
    for (const QJsonValue& item : items) {
        if (!item.isObject()) {
            parsed.Reject(QStringLiteral("a JSON entry that is no object"));
            continue;
        }
        const QJsonObject object = item.toObject();
        OmmRecord record;
        for (auto it = object.begin(); it != object.end(); ++it) {
            const auto key = OmmKeyFromName(it.key());
            if (!key) continue;
            // Numbers are written with 17 significant digits so that the double survives the text
            // round trip. Other JSON types leave the field absent, so it counts as missing.
            if (it.value().isString()) {
                record.Set(*key, it.value().toString());
            } else if (it.value().isDouble()) {
                record.Set(*key, QString::number(it.value().toDouble(), 'g', 17));
            }
        }
        AddOmmRecord(record, parsed);
    }
    return parsed;
}

} // namespace telmora
