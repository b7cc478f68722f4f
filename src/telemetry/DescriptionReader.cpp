/*
 * Reads JSON decoder descriptions into Description values and loads whole folders of them.
 * ReadDescription parses the text with ParseLineJson, whose values keep their line numbers, and
 * then hands each part (match, records, sections, fields) to a reader function. All of these
 * report through one Checker, which writes "file:line: where: why" lines and counts them. Reading
 * goes on after a problem, so one pass lists them all. The layout check runs only when nothing is
 * wrong so far, and Prepare and success follow only when the count stays at zero.
 */
#include "telemetry/DescriptionReader.h"

#include "telemetry/LineJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace telmora {

namespace {

// Files above this size are refused before reading, and the read itself also stops at this size.
constexpr qint64 kMaxDescriptionBytes = 1 << 20;
// Upper bound on the number of array elements in one field.
constexpr int kMaxCount = 4096;
// Hex and ASCII fields may be up to 4096 bytes wide; other types stop at 64 bits.
constexpr int kMaxHexBits = 8 * 4096;
// Bound on byte offsets and on lengths in bytes, in match and when rules and in the records skip.
constexpr int kMaxOffset = 1 << 16;

using Type = LineJson::Type;

// Collects the problems of one file, each naming its line and the field concerned.
class Checker {
public:
    // problems_ refers to the caller's list, which must outlive the checker. count_ counts only
    // this checker's problems, so lines already in the list from other files do not refuse this
    // one.
    Checker(const QString& file, QStringList& problems) : file_(file), problems_(problems) {}

    void Problem(int line, const QString& where, const QString& why) {
        problems_ << QStringLiteral("%1:%2: %3: %4").arg(file_).arg(line).arg(where, why);
        ++count_;
    }
    int Count() const { return count_; }

    // Every key of the object must be one of the known ones.
    void Keys(const LineJson& object, const QString& where, const QStringList& known) {
        // An unknown key is reported at its own line but does not stop reading; the message lists
        // the known keys so that a misspelling can be spotted.
        for (std::size_t i = 0; i < object.members.size(); ++i)
            if (!known.contains(object.members[i].first))
                Problem(object.keyLines[i], where,
                        QStringLiteral("unknown key \"%1\" (known: %2)")
                            .arg(object.members[i].first, known.join(QStringLiteral(", "))));
    }

    // Returns false without a problem when the key is absent, so a caller that requires the key
    // tests Find itself. On a bad value, out is left as it was. The range is tested on the double
    // before the cast, so {"bit": 9} gives "must be a whole number from 0 to 7".
    bool Integer(const LineJson& object, const QString& key, const QString& where, long long min,
                 long long max, long long& out) {
        const LineJson* value = object.Find(key);
        if (!value) return false;
        if (!value->IsInteger() || value->number < static_cast<double>(min) ||
            value->number > static_cast<double>(max)) {
            Problem(value->line, where + QLatin1Char('.') + key,
                    QStringLiteral("must be a whole number from %1 to %2").arg(min).arg(max));
            return false;
        }
        out = static_cast<long long>(value->number);
        return true;
    }

    // An absent key returns false silently and leaves out unchanged, so callers set the default
    // before the call.
    bool Text(const LineJson& object, const QString& key, const QString& where, QString& out) {
        const LineJson* value = object.Find(key);
        if (!value) return false;
        if (value->type != Type::String) {
            Problem(value->line, where + QLatin1Char('.') + key, QStringLiteral("must be a text"));
            return false;
        }
        out = value->string;
        return true;
    }

    // Stops at the first item that is not a number and reports one problem; out may then hold the
    // numbers that came before it.
    bool Numbers(const LineJson& value, const QString& where, std::vector<double>& out) {
        if (value.type != Type::Array) {
            Problem(value.line, where, QStringLiteral("must be a list of numbers"));
            return false;
        }
        out.clear();
        for (const auto& item : value.items) {
            if (item.type != Type::Number) {
                Problem(item.line, where, QStringLiteral("must be a list of numbers"));
                return false;
            }
            out.push_back(item.number);
        }
        return true;
    }

    bool Integers(const LineJson& value, const QString& where, std::vector<std::int64_t>& out) {
        std::vector<double> numbers;
        if (!Numbers(value, where, numbers)) return false;
        out.clear();
        for (double n : numbers) {
            // Fractions and values beyond 9e15 are refused. The bound lies below 2^53, where every
            // whole number is exact in a double, so the cast cannot round. The problem is reported
            // at the list's line.
            if (std::floor(n) != n || std::fabs(n) > 9.0e15) {
                Problem(value.line, where, QStringLiteral("must be a list of whole numbers"));
                return false;
            }
            out.push_back(static_cast<std::int64_t>(n));
        }
        return true;
    }

    // Accepts either a single length, giving min = max (20 gives 20..20), or a range [min, max]
    // with 0 <= min <= max <= kMaxOffset, such as [8, 64].
    bool Length(const LineJson& value, const QString& where, int& min, int& max) {
        if (value.IsInteger() && value.number >= 0 && value.number <= kMaxOffset) {
            min = max = static_cast<int>(value.number);
            return true;
        }
        if (value.type == Type::Array && value.items.size() == 2 && value.items[0].IsInteger() &&
            value.items[1].IsInteger() && value.items[0].number >= 0 &&
            value.items[0].number <= value.items[1].number && value.items[1].number <= kMaxOffset) {
            min = static_cast<int>(value.items[0].number);
            max = static_cast<int>(value.items[1].number);
            return true;
        }
        Problem(value.line, where,
                QStringLiteral("must be a length in bytes or a range [min, max] within 0..%1")
                    .arg(kMaxOffset));
        return false;
    }

    bool Hex(const LineJson& object, const QString& key, const QString& where, QByteArray& out) {
        QString text;
        if (!Text(object, key, where, text)) return false;
        // Spaces are dropped, so "03 19" reads like "0319".
        text.remove(QLatin1Char(' '));
        const QByteArray bytes = QByteArray::fromHex(text.toLatin1());
        // QByteArray::fromHex skips invalid characters, so converting back and comparing with the
        // lower-cased text refuses anything but hex digits. An odd number of digits is refused
        // too. An empty text passes and gives no bytes.
        if (text.size() % 2 != 0 || bytes.toHex() != text.toLower().toLatin1()) {
            Problem(object.Find(key)->line, where + QLatin1Char('.') + key,
                    QStringLiteral("must be hexadecimal bytes (\"0319\")"));
            return false;
        }
        out = bytes;
        return true;
    }

    // One of linear, polynomial, power, table.
    void ReadConversion(const LineJson& object, const QString& where, Conversion& out) {
        // given counts the conversion keys that are present. Each one found is still read, so its
        // own problems are reported before the "one conversion only" check at the end.
        int given = 0;
        if (const LineJson* v = object.Find(QStringLiteral("linear"))) {
            ++given;
            if (Numbers(*v, where + QStringLiteral(".linear"), out.coefficients)) {
                if (out.coefficients.size() != 2)
                    Problem(v->line, where + QStringLiteral(".linear"),
                            QStringLiteral("must be [slope, offset]"));
                // The kind is set even when the count is wrong; the recorded problem already makes
                // the file fail.
                out.kind = Conversion::Kind::Linear;
            }
        }
        if (const LineJson* v = object.Find(QStringLiteral("divide"))) {
            // Units scaled by a power of ten ("mV" to "V") divide exactly where a slope of 0.001
            // would not.
            ++given;
            out.kind = Conversion::Kind::Divide;
            // Zero is refused because Apply divides by this coefficient.
            if (v->type != Type::Number || v->number == 0)
                Problem(v->line, where + QStringLiteral(".divide"),
                        QStringLiteral("must be a number other than 0"));
            else
                out.coefficients = {v->number};
        }
        if (const LineJson* v = object.Find(QStringLiteral("polynomial"))) {
            ++given;
            if (Numbers(*v, where + QStringLiteral(".polynomial"), out.coefficients)) {
                if (out.coefficients.empty() || out.coefficients.size() > 16)
                    Problem(v->line, where + QStringLiteral(".polynomial"),
                            QStringLiteral("must be 1 to 16 coefficients [c0, c1, ...]"));
                out.kind = Conversion::Kind::Polynomial;
            }
        }
        if (const LineJson* v = object.Find(QStringLiteral("power"))) {
            ++given;
            if (Numbers(*v, where + QStringLiteral(".power"), out.coefficients)) {
                if (out.coefficients.size() != 2)
                    Problem(v->line, where + QStringLiteral(".power"),
                            QStringLiteral("must be [a, b] for a*raw^b"));
                out.kind = Conversion::Kind::PowerLaw;
            }
        }
        if (const LineJson* v = object.Find(QStringLiteral("table"))) {
            ++given;
            out.kind = Conversion::Kind::Table;
            const QString at = where + QStringLiteral(".table");
            // ok turns false at the first entry that is not a list of two numbers, and the loop
            // then stops. A list of fewer than two pairs also fails.
            bool ok = v->type == Type::Array && v->items.size() >= 2;
            for (const auto& pair : v->items) {
                if (!ok) break;
                ok = pair.type == Type::Array && pair.items.size() == 2 &&
                     pair.items[0].type == Type::Number && pair.items[1].type == Type::Number;
                if (!ok) break;
                // A raw value not above the previous one ends the table at once: [[0, 1], [0, 2]]
                // gives "raw values must rise strictly (0 after 0)". The interpolation in Apply
                // depends on this rising order.
                if (!out.table.empty() && pair.items[0].number <= out.table.back().first) {
                    Problem(pair.line, at,
                            QStringLiteral("raw values must rise strictly (%1 after %2)")
                                .arg(pair.items[0].number)
                                .arg(out.table.back().first));
                    return;
                }
                out.table.emplace_back(pair.items[0].number, pair.items[1].number);
            }
            if (!ok)
                Problem(v->line, at, QStringLiteral("must be at least two [raw, value] pairs"));
        }
        if (given > 1) Problem(object.line, where, QStringLiteral("give one conversion only"));
    }

    int count_ = 0;

private:
    const QString file_;
    QStringList& problems_;
};

// The keys each kind of object may have; Keys reports any others. The field and record-field lists
// include the conversion keys, because ReadConversion reads them from the same object.
const QStringList kTopKeys = {QStringLiteral("satellite"), QStringLiteral("note"),
                              QStringLiteral("match"),     QStringLiteral("start"),
                              QStringLiteral("sections"),  QStringLiteral("records")};
const QStringList kMatchKeys = {
    QStringLiteral("catalogueNumber"), QStringLiteral("ax25"), QStringLiteral("source"),
    QStringLiteral("destination"),     QStringLiteral("pid"),  QStringLiteral("length"),
    QStringLiteral("leading")};
const QStringList kSectionKeys = {QStringLiteral("name"), QStringLiteral("when"),
                                  QStringLiteral("fields"), QStringLiteral("then"),
                                  QStringLiteral("note")};
const QStringList kWhenKeys = {QStringLiteral("length"), QStringLiteral("field"),
                               QStringLiteral("values"), QStringLiteral("at"),
                               QStringLiteral("bytes")};
const QStringList kFieldKeys = {
    QStringLiteral("name"),   QStringLiteral("byte"),       QStringLiteral("bit"),
    QStringLiteral("bits"),   QStringLiteral("endian"),     QStringLiteral("type"),
    QStringLiteral("count"),  QStringLiteral("stride"),     QStringLiteral("linear"),
    QStringLiteral("divide"), QStringLiteral("polynomial"), QStringLiteral("power"),
    QStringLiteral("table"),  QStringLiteral("errors"),     QStringLiteral("unit"),
    QStringLiteral("enum"),   QStringLiteral("note")};
const QStringList kRecordsKeys = {QStringLiteral("skip"), QStringLiteral("separator"),
                                  QStringLiteral("key"), QStringLiteral("common"),
                                  QStringLiteral("types")};
const QStringList kRecordFieldKeys = {QStringLiteral("name"),       QStringLiteral("type"),
                                      QStringLiteral("linear"),     QStringLiteral("divide"),
                                      QStringLiteral("polynomial"), QStringLiteral("power"),
                                      QStringLiteral("table"),      QStringLiteral("errors"),
                                      QStringLiteral("unit"),       QStringLiteral("note")};

struct TypeName {
    const char* name;
    FieldSpec::Type type;
};
// Maps a field's "type" text to its FieldSpec type; ReadField scans every entry.
const TypeName kTypes[] = {{"unsigned", FieldSpec::Type::Unsigned},
                           {"signed", FieldSpec::Type::Signed},
                           {"sign-magnitude", FieldSpec::Type::SignMagnitude},
                           {"flag", FieldSpec::Type::Flag},
                           {"enum", FieldSpec::Type::Enum},
                           {"ascii", FieldSpec::Type::Ascii},
                           {"hex", FieldSpec::Type::Hex}};

// Splits "CALL-SSID" at the last dash: "ABC123-7" gives "ABC123" and 7, and text without a dash
// gives SSID 0. Fails when the SSID is not a number from 0 to 15 or the call is longer than 6
// characters; an empty call before the dash passes.
bool ParseCall(const QString& text, QString& call, int& ssid) {
    const int dash = text.lastIndexOf(QLatin1Char('-'));
    call = dash < 0 ? text : text.left(dash);
    ssid = 0;
    if (dash >= 0) {
        bool ok = false;
        ssid = text.mid(dash + 1).toInt(&ok);
        if (!ok || ssid < 0 || ssid > 15) return false;
    }
    return call.size() <= 6;
}

// The type is read before the widths because it sets the default width and the widest one allowed.
// Bits is read before stride and endian because both of their checks use it. Until the field's
// name is known, where names the section.
void ReadField(Checker& check, const LineJson& json, const QString& sectionName, FieldSpec& field) {
    QString where = QStringLiteral("section \"%1\" field").arg(sectionName);
    if (json.type != Type::Object) {
        check.Problem(json.line, where, QStringLiteral("must be an object"));
        return;
    }
    field.line = json.line;
    if (!check.Text(json, QStringLiteral("name"), where, field.name) || field.name.isEmpty())
        check.Problem(json.line, where, QStringLiteral("needs a \"name\""));
    where = QStringLiteral("field \"%1\"").arg(field.name);
    check.Keys(json, where, kFieldKeys);

    QString typeText = QStringLiteral("unsigned");
    check.Text(json, QStringLiteral("type"), where, typeText);
    bool known = false;
    for (const auto& t : kTypes)
        if (typeText == QLatin1String(t.name)) {
            field.type = t.type;
            known = true;
        }
    // The default "unsigned" is known, so an unknown type means the key was given as text, and
    // Find here is not null.
    if (!known)
        check.Problem(json.Find(QStringLiteral("type"))->line, where + QStringLiteral(".type"),
                      QStringLiteral("unknown type \"%1\"").arg(typeText));

    long long n = 0;
    // Integer has already reported a byte that is present but invalid, so only a missing one is
    // added here.
    if (check.Integer(json, QStringLiteral("byte"), where, 0, kMaxOffset, n))
        field.byte = int(n);
    else if (!json.Find(QStringLiteral("byte")))
        check.Problem(json.line, where, QStringLiteral("needs a \"byte\" offset"));
    if (check.Integer(json, QStringLiteral("bit"), where, 0, 7, n)) field.bit = int(n);
    // A flag defaults to 1 bit and every other type to 8; an explicit "bits" below replaces this.
    field.bits = field.type == FieldSpec::Type::Flag ? 1 : 8;
    if (const LineJson* bits = json.Find(QStringLiteral("bits"))) {
        const bool wide =
            field.type == FieldSpec::Type::Hex || field.type == FieldSpec::Type::Ascii;
        // Only hex and ASCII may go past 64 bits, up to kMaxHexBits; for other types the message
        // points to hex.
        const int max = wide ? kMaxHexBits : 64;
        if (!bits->IsInteger() || bits->number < 1 || bits->number > max)
            check.Problem(
                bits->line, where + QStringLiteral(".bits"),
                QStringLiteral("width %1 is outside 1..%2%3")
                    .arg(bits->number)
                    .arg(max)
                    .arg(wide ? QString() : QStringLiteral(" (wider fields: type \"hex\")")));
        else
            field.bits = int(bits->number);
    }
    if (field.type == FieldSpec::Type::Flag && field.bits != 1)
        check.Problem(json.line, where + QStringLiteral(".bits"),
                      QStringLiteral("a flag is 1 bit"));
    if (field.type == FieldSpec::Type::Ascii && (field.bit != 0 || field.bits % 8 != 0))
        check.Problem(json.line, where, QStringLiteral("ASCII text must be whole bytes"));
    if (check.Integer(json, QStringLiteral("count"), where, 1, kMaxCount, n)) field.count = int(n);
    // Stride is in bits, up to 8 * kMaxOffset. A stride below the width, such as 4 for 8-bit
    // elements, would make neighbouring elements share bits.
    if (check.Integer(json, QStringLiteral("stride"), where, 1, 8LL * kMaxOffset, n)) {
        field.strideBits = int(n);
        if (field.strideBits < field.bits)
            check.Problem(
                json.Find(QStringLiteral("stride"))->line, where + QStringLiteral(".stride"),
                QStringLiteral("stride %1 is less than the width %2: the elements overlap")
                    .arg(field.strideBits)
                    .arg(field.bits));
    }
    QString endian;
    if (check.Text(json, QStringLiteral("endian"), where, endian)) {
        if (endian == QLatin1String("little"))
            field.littleEndian = true;
        else if (endian != QLatin1String("big"))
            check.Problem(json.Find(QStringLiteral("endian"))->line,
                          where + QStringLiteral(".endian"),
                          QStringLiteral("must be \"big\" or \"little\""));
        // Little-endian needs byte alignment of the start, the width and the stride, so a width of
        // 12 bits or a stride of 4 is refused.
        if (field.littleEndian &&
            (field.bit != 0 || field.bits % 8 != 0 || field.StrideBits() % 8 != 0))
            check.Problem(json.Find(QStringLiteral("endian"))->line,
                          where + QStringLiteral(".endian"),
                          QStringLiteral("little-endian fields must be whole bytes"));
    }
    check.Text(json, QStringLiteral("unit"), where, field.unit);
    check.Text(json, QStringLiteral("note"), where, field.note);
    check.ReadConversion(json, where, field.conversion);
    // Only numeric types take a conversion; ascii and hex values are kept as text.
    const bool numeric = field.type != FieldSpec::Type::Ascii && field.type != FieldSpec::Type::Hex;
    if (!numeric && field.conversion.kind != Conversion::Kind::None)
        check.Problem(json.line, where, QStringLiteral("text and hex fields take no conversion"));
    if (const LineJson* errors = json.Find(QStringLiteral("errors")))
        check.Integers(*errors, where + QStringLiteral(".errors"), field.errorValues);
    if (const LineJson* texts = json.Find(QStringLiteral("enum"))) {
        if (texts->type != Type::Object) {
            check.Problem(texts->line, where + QStringLiteral(".enum"),
                          QStringLiteral("must map raw values to texts: {\"0\": \"idle\"}"));
        } else {
            for (std::size_t i = 0; i < texts->members.size(); ++i) {
                bool ok = false;
                // Base 0 follows C prefixes, so the keys "16", "0x10" and "020" all name raw value
                // 16.
                const qlonglong raw = texts->members[i].first.toLongLong(&ok, 0);
                if (!ok || texts->members[i].second.type != Type::String)
                    check.Problem(texts->keyLines[i], where + QStringLiteral(".enum"),
                                  QStringLiteral("\"%1\" must be a whole number mapped to a text")
                                      .arg(texts->members[i].first));
                else
                    field.enumTexts[raw] = texts->members[i].second.string;
            }
        }
    }
    // An enum field without texts is refused; other types may carry texts as well.
    if (field.type == FieldSpec::Type::Enum && field.enumTexts.empty())
        check.Problem(json.line, where, QStringLiteral("an enum needs its \"enum\" texts"));
}

// Reads a section's name, its when condition, its fields and the names in then; CheckLayout checks
// those names and Prepare resolves them.
void ReadSection(Checker& check, const LineJson& json, Section& section) {
    if (json.type != Type::Object) {
        check.Problem(json.line, QStringLiteral("sections"),
                      QStringLiteral("each section must be an object"));
        return;
    }
    section.line = json.line;
    if (!check.Text(json, QStringLiteral("name"), QStringLiteral("section"), section.name) ||
        section.name.isEmpty())
        check.Problem(json.line, QStringLiteral("section"), QStringLiteral("needs a \"name\""));
    const QString where = QStringLiteral("section \"%1\"").arg(section.name);
    check.Keys(json, where, kSectionKeys);
    if (const LineJson* when = json.Find(QStringLiteral("when"))) {
        const QString at = where + QStringLiteral(".when");
        if (when->type != Type::Object) {
            check.Problem(when->line, at, QStringLiteral("must be an object"));
        } else {
            check.Keys(*when, at, kWhenKeys);
            if (const LineJson* length = when->Find(QStringLiteral("length")))
                check.Length(*length, at + QStringLiteral(".length"), section.when.minLength,
                             section.when.maxLength);
            check.Text(*when, QStringLiteral("field"), at, section.when.field);
            if (const LineJson* values = when->Find(QStringLiteral("values")))
                check.Integers(*values, at + QStringLiteral(".values"), section.when.values);
            // A field without values, or values without a field, is refused; together they select
            // the section by the field's raw value.
            if (section.when.field.isEmpty() != section.when.values.empty())
                check.Problem(when->line, at,
                              QStringLiteral("\"field\" and \"values\" go together"));
            long long n = 0;
            if (check.Integer(*when, QStringLiteral("at"), at, 0, kMaxOffset, n))
                section.when.bytesAt = int(n);
            check.Hex(*when, QStringLiteral("bytes"), at, section.when.bytes);
            // An offset needs bytes to compare, and bytes need an offset; an empty "bytes" given
            // with "at" counts as missing.
            if ((section.when.bytesAt >= 0) != !section.when.bytes.isEmpty())
                check.Problem(when->line, at, QStringLiteral("\"at\" and \"bytes\" go together"));
        }
    }
    if (const LineJson* fields = json.Find(QStringLiteral("fields"))) {
        if (fields->type != Type::Array) {
            check.Problem(fields->line, where + QStringLiteral(".fields"),
                          QStringLiteral("must be a list"));
        } else {
            // Each field is kept even when it has problems; the problems alone make the
            // description fail.
            for (const auto& item : fields->items) {
                FieldSpec field;
                ReadField(check, item, section.name, field);
                section.fields.push_back(std::move(field));
            }
        }
    }
    if (const LineJson* then = json.Find(QStringLiteral("then"))) {
        // Names are taken up to the first item that is not a text. Such an item, or a value that
        // is not a list, gives one problem.
        bool ok = then->type == Type::Array;
        for (const auto& item : then->items) {
            ok = ok && item.type == Type::String;
            if (ok) section.then << item.string;
        }
        if (!ok)
            check.Problem(then->line, where + QStringLiteral(".then"),
                          QStringLiteral("must be a list of section names"));
    }
}

// One element's bits, from inclusive to exclusive, with the field it belongs to so that the
// overlap message can name it.
struct Interval {
    long long from, to; // bits, to exclusive
    const FieldSpec* field;
};

// Fields of one path through the sections must not share bits, and must lie within the
// longest data the rules let through.
void CheckLayout(Checker& check, const Description& d) {
    // Sections leading in a circle.
    std::map<QString, int> state; // 1 visiting, 2 done
    // Depth-first from the start. State 1 marks the sections on the current path, so reaching one
    // of them again is a cycle; state 2 marks finished sections, which are not entered again.
    // Unknown then names are reported here. Sections the start cannot reach are never visited.
    std::function<void(const Section&)> visit = [&](const Section& s) {
        state[s.name] = 1;
        for (const auto& next : s.then) {
            const Section* n = d.FindSection(next);
            if (!n) {
                check.Problem(s.line, QStringLiteral("section \"%1\".then").arg(s.name),
                              QStringLiteral("no section \"%1\"").arg(next));
                continue;
            }
            if (state[next] == 1) {
                check.Problem(
                    s.line, QStringLiteral("section \"%1\".then").arg(s.name),
                    QStringLiteral("\"%1\" leads back to itself (a cycle of sections)").arg(next));
                continue;
            }
            if (state[next] == 0) visit(*n);
        }
        state[s.name] = 2;
    };
    const Section* start = d.FindSection(d.start);
    if (!start) return;
    visit(*start);
    // Any problem, a cycle above all, ends the check here; the walk below relies on known names
    // and an acyclic graph.
    if (check.Count() > 0) return;

    // Every path from the start, with the bits its fields take, ordered by their first bit.
    constexpr int kMaxVisits = 4096; // paths through a small graph; a bigger one is refused
    constexpr std::size_t kMaxBits = 1 << 16; // values along one path
    int visits = 0;
    bool refused = false;
    using Taken = std::map<long long, Interval>;
    // Enumerates every path from the start. taken and maxLength are passed by value, so each
    // branch sees only the fields on its own path, and sibling branches never collide. visits
    // counts calls over all paths, so a graph whose paths multiply is refused after 4096.
    std::function<void(const Section&, Taken, int)> walk = [&](const Section& s, Taken taken,
                                                               int maxLength) {
        if (refused) return;
        if (++visits > kMaxVisits) {
            check.Problem(s.line, QStringLiteral("sections"),
                          QStringLiteral("too many paths through the sections"));
            refused = true;
            return;
        }
        // maxLength is the smallest limit along the path, with -1 for none. A match limit of 40
        // and a section limit of 32 give 32, so a field at byte 30 with 24 bits ends at bit 264 >
        // 256 and is reported.
        if (s.when.maxLength >= 0 && (maxLength < 0 || s.when.maxLength < maxLength))
            maxLength = s.when.maxLength;
        for (const auto& f : s.fields) {
            if (maxLength >= 0 && f.EndBit() > 8LL * maxLength) {
                check.Problem(f.line, QStringLiteral("field \"%1\"").arg(f.name),
                              QStringLiteral("ends at bit %1, beyond the %2 bytes of the frame")
                                  .arg(f.EndBit())
                                  .arg(maxLength));
                // A field that runs past the end is reported and skipped, so its bits are not
                // checked for overlap.
                continue;
            }
            for (int i = 0; i < f.count; ++i) {
                const long long from =
                    8LL * f.byte + f.bit + static_cast<long long>(i) * f.StrideBits();
                const Interval mine{from, from + f.bits, &f};
                // taken is keyed by first bit. lower_bound finds the first element starting at or
                // after this one, which overlaps if it starts before this one ends; otherwise the
                // element before overlaps if it ends after this one starts. With [0, 8) taken and
                // new [4, 12): nothing starts at or after 4, and [0, 8) ends at 8 > 4.
                auto after = taken.lower_bound(from);
                const Interval* other = nullptr;
                if (after != taken.end() && after->second.from < mine.to) other = &after->second;
                if (!other && after != taken.begin() && std::prev(after)->second.to > mine.from)
                    other = &std::prev(after)->second;
                if (other) {
                    check.Problem(f.line, QStringLiteral("field \"%1\"").arg(f.name),
                                  QStringLiteral("overlaps field \"%1\" (line %2)")
                                      .arg(other->field->name)
                                      .arg(other->field->line));
                    // The first overlap ends the whole walk, so only one overlap is reported.
                    refused = true;
                    return;
                }
                taken.emplace(from, mine);
            }
            // taken holds one entry per element, so this limit counts element entries on one path,
            // not bits.
            if (taken.size() > kMaxBits) {
                check.Problem(f.line, QStringLiteral("field \"%1\"").arg(f.name),
                              QStringLiteral("too many values"));
                refused = true;
                return;
            }
        }
        for (const auto& next : s.then)
            if (const Section* n = d.FindSection(next)) walk(*n, taken, maxLength);
    };
    // The walk starts with the match rule's maximum length as its limit.
    walk(*start, {}, d.match.maxLength);

    // A discriminating field must be a number decoded in some section.
    for (const auto& s : d.sections) {
        // Every when.field must be a single numeric field of some section; that section need not
        // lie on the same path.
        if (s.when.field.isEmpty()) continue;
        bool found = false;
        for (const auto& other : d.sections)
            for (const auto& f : other.fields)
                found =
                    found || (f.name == s.when.field && f.count == 1 &&
                              f.type != FieldSpec::Type::Ascii && f.type != FieldSpec::Type::Hex);
        if (!found)
            check.Problem(s.line, QStringLiteral("section \"%1\".when.field").arg(s.name),
                          QStringLiteral("no single numeric field \"%1\"").arg(s.when.field));
    }
}

void ReadMatch(Checker& check, const LineJson& json, MatchRule& match) {
    const QString where = QStringLiteral("match");
    if (json.type != Type::Object) {
        check.Problem(json.line, where, QStringLiteral("must be an object"));
        return;
    }
    check.Keys(json, where, kMatchKeys);
    long long n = 0;
    // A catalogue number, when given, must be at least 1, so 0 stays the default meaning any
    // satellite.
    if (check.Integer(json, QStringLiteral("catalogueNumber"), where, 1, 999999999, n))
        match.catalogueNumber = int(n);
    if (const LineJson* ax25 = json.Find(QStringLiteral("ax25"))) {
        if (ax25->type != Type::Bool)
            check.Problem(ax25->line, where + QStringLiteral(".ax25"),
                          QStringLiteral("must be true or false"));
        match.ax25 = ax25->boolean;
    }
    // For source and destination, the whole text, SSID included, is stored and the any flag is
    // cleared; ParseCall only validates the text.
    for (const auto& [key, target, any] :
         {std::tuple{QStringLiteral("source"), &match.source, &match.anySource},
          std::tuple{QStringLiteral("destination"), &match.destination, &match.anyDestination}}) {
        QString text;
        if (!check.Text(json, key, where, text)) continue;
        QString call;
        int ssid = 0;
        if (!ParseCall(text, call, ssid))
            check.Problem(json.Find(key)->line, where + QLatin1Char('.') + key,
                          QStringLiteral(
                              "must be a call of up to 6 characters with an optional -SSID 0..15"));
        *target = text;
        *any = false;
    }
    if (check.Integer(json, QStringLiteral("pid"), where, 0, 255, n)) match.pid = int(n);
    if (const LineJson* length = json.Find(QStringLiteral("length")))
        check.Length(*length, where + QStringLiteral(".length"), match.minLength, match.maxLength);
    check.Hex(json, QStringLiteral("leading"), where, match.leading);
    // Calls and PID come from the AX.25 header, so they are refused unless ax25 is true.
    if (!match.ax25 && (!match.anySource || !match.anyDestination || match.pid >= 0))
        check.Problem(json.line, where, QStringLiteral("calls and PID need \"ax25\": true"));
}

// Reads the text record layout: bytes to skip, the separator, how many leading fields form the
// key, the common fields, and each record type's fields.
void ReadRecords(Checker& check, const LineJson& json, TextRecords& records) {
    const QString where = QStringLiteral("records");
    if (json.type != Type::Object) {
        check.Problem(json.line, where, QStringLiteral("must be an object"));
        return;
    }
    check.Keys(json, where, kRecordsKeys);
    long long n = 0;
    if (check.Integer(json, QStringLiteral("skip"), where, 0, kMaxOffset, n))
        records.skipBytes = int(n);
    if (check.Integer(json, QStringLiteral("key"), where, 1, 8, n)) records.keyFields = int(n);
    check.Text(json, QStringLiteral("separator"), where, records.separator);
    // Checked after Text so that a separator given as "" is refused as well.
    if (records.separator.isEmpty())
        check.Problem(json.line, where + QStringLiteral(".separator"),
                      QStringLiteral("must not be empty"));
    if (const LineJson* common = json.Find(QStringLiteral("common"))) {
        for (const auto& item : common->items)
            if (item.type == Type::String) records.commonFields << item.string;
        // Items that are not text are dropped while collecting, so a count that differs from the
        // list's size shows that one was there.
        if (common->type != Type::Array || records.commonFields.size() != int(common->items.size()))
            check.Problem(common->line, where + QStringLiteral(".common"),
                          QStringLiteral("must be a list of names"));
    }
    const LineJson* types = json.Find(QStringLiteral("types"));
    if (!types || types->type != Type::Object) {
        check.Problem(types ? types->line : json.line, where + QStringLiteral(".types"),
                      QStringLiteral("must map record types (\"M1;LOG\") to their fields"));
        return;
    }
    for (std::size_t i = 0; i < types->members.size(); ++i) {
        RecordType type;
        type.key = types->members[i].first;
        type.line = types->keyLines[i];
        const QString at = QStringLiteral("record \"%1\"").arg(type.key);
        // A key of keyFields parts has keyFields - 1 separators: with key 2 and ";", "M1;LOG" has
        // one.
        if (type.key.count(records.separator) != records.keyFields - 1)
            check.Problem(type.line, at,
                          QStringLiteral("the type must have %1 parts").arg(records.keyFields));
        const LineJson& fields = types->members[i].second;
        if (fields.type != Type::Array) {
            check.Problem(fields.line, at, QStringLiteral("must be a list of fields"));
            continue;
        }
        // A field item that is not an object, or that has no text name, is reported and skipped.
        for (const auto& item : fields.items) {
            RecordFieldSpec field;
            if (item.type != Type::Object ||
                !check.Text(item, QStringLiteral("name"), at, field.name)) {
                check.Problem(item.line, at, QStringLiteral("each field needs a \"name\""));
                continue;
            }
            const QString fieldWhere = at + QStringLiteral(" field \"%1\"").arg(field.name);
            check.Keys(item, fieldWhere, kRecordFieldKeys);
            // Without "type", a record field is an integer; an unknown type text leaves that
            // default and is reported.
            QString typeText = QStringLiteral("integer");
            check.Text(item, QStringLiteral("type"), fieldWhere, typeText);
            if (typeText == QLatin1String("hex"))
                field.type = RecordFieldSpec::Type::Hex;
            else if (typeText == QLatin1String("text"))
                field.type = RecordFieldSpec::Type::Text;
            else if (typeText != QLatin1String("integer"))
                check.Problem(item.line, fieldWhere + QStringLiteral(".type"),
                              QStringLiteral("must be \"integer\", \"hex\" or \"text\""));
            check.Text(item, QStringLiteral("unit"), fieldWhere, field.unit);
            check.ReadConversion(item, fieldWhere, field.conversion);
            if (const LineJson* errors = item.Find(QStringLiteral("errors")))
                check.Integers(*errors, fieldWhere + QStringLiteral(".errors"), field.errorValues);
            type.fields.push_back(std::move(field));
        }
        records.types.push_back(std::move(type));
    }
}

} // namespace

// out is reset first, so nothing from an earlier use remains. Returns true only when no problem
// was added for this file.
bool ReadDescription(const QByteArray& text, const QString& file, Description& out,
                     QStringList& problems) {
    out = Description{};
    out.file = file;
    // completeBaseName drops only the last suffix, so "a.b.json" gives "a.b". Problems name the
    // file without its folder.
    out.name = QFileInfo(file).completeBaseName();
    Checker check(QFileInfo(file).fileName(), problems);
    LineJson json;
    int line = 0;
    QString error;
    // A parse failure gives a single problem at the line where the parser stopped, and nothing
    // else is read.
    if (!ParseLineJson(text, json, line, error)) {
        check.Problem(line, QStringLiteral("JSON"), error);
        return false;
    }
    if (json.type != Type::Object) {
        check.Problem(json.line, QStringLiteral("description"),
                      QStringLiteral("must be a JSON object"));
        return false;
    }
    check.Keys(json, QStringLiteral("description"), kTopKeys);
    if (!check.Text(json, QStringLiteral("satellite"), QStringLiteral("description"),
                    out.satellite) ||
        out.satellite.isEmpty())
        check.Problem(json.line, QStringLiteral("description"),
                      QStringLiteral("needs the \"satellite\" name"));
    check.Text(json, QStringLiteral("note"), QStringLiteral("description"), out.note);
    if (const LineJson* match = json.Find(QStringLiteral("match")))
        ReadMatch(check, *match, out.match);
    else
        check.Problem(json.line, QStringLiteral("description"),
                      QStringLiteral("needs a \"match\" rule"));

    const LineJson* sections = json.Find(QStringLiteral("sections"));
    const LineJson* records = json.Find(QStringLiteral("records"));
    // Exactly one of the two layouts is allowed; when both are given, each is still read for its
    // own problems.
    if (!!sections == !!records)
        check.Problem(json.line, QStringLiteral("description"),
                      QStringLiteral("needs either \"sections\" (binary) or \"records\" (text)"));
    if (records) {
        out.records.emplace();
        ReadRecords(check, *records, *out.records);
    }
    if (sections) {
        // Requires a list of 1 to 256 sections; front() below depends on the list not being empty.
        if (sections->type != Type::Array || sections->items.empty() ||
            sections->items.size() > 256) {
            check.Problem(sections->line, QStringLiteral("sections"),
                          QStringLiteral("must be a list of 1 to 256 sections"));
        } else {
            std::set<QString> names;
            for (const auto& item : sections->items) {
                Section section;
                ReadSection(check, item, section);
                // A name given twice is reported, since FindSection would only ever return the
                // first section of that name.
                if (!names.insert(section.name).second)
                    check.Problem(section.line, QStringLiteral("section \"%1\"").arg(section.name),
                                  QStringLiteral("name given twice"));
                out.sections.push_back(std::move(section));
            }
            // start defaults to the first section, and a start that is given must name a section.
            // When start is absent, Text returns false and the default is found, so no problem is
            // added.
            out.start = out.sections.front().name;
            if (!check.Text(json, QStringLiteral("start"), QStringLiteral("description"),
                            out.start) ||
                !out.FindSection(out.start)) {
                if (!out.FindSection(out.start))
                    check.Problem(json.line, QStringLiteral("description.start"),
                                  QStringLiteral("no section \"%1\"").arg(out.start));
            }
            // CheckLayout assumes unique names and a valid start, so it runs only when no problem
            // has been found.
            if (check.Count() == 0) CheckLayout(check, out);
        }
    }
    // Prepare runs only on success, so a refused description has no next, elementNames or columns.
    if (check.Count() == 0) out.Prepare();
    return check.Count() == 0;
}

// Loads every *.json file of the folders in the given order, each folder sorted by file name. A
// file replaces any earlier one with the same base name, so later folders take precedence. A
// refused file removes the earlier description and keeps its own problems, and a later successful
// read drops an earlier file's problems.
DescriptionSet LoadDescriptions(const QStringList& folders) {
    std::map<QString, Description> byName;
    std::map<QString, QStringList> problemsByName;
    DescriptionSet set;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        // A folder that does not exist is skipped without a problem.
        if (!dir.exists()) continue;
        const QStringList names =
            dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QFileInfo info(dir.filePath(name));
            const QString key = info.completeBaseName();
            QStringList problems;
            Description description;
            QFile file(info.filePath());
            // The size is taken from the file system before opening, and the read below stops at
            // the same limit.
            if (!info.isFile() || info.size() > kMaxDescriptionBytes) {
                problems << QStringLiteral("%1: not a regular file of at most %2 bytes")
                                .arg(info.fileName())
                                .arg(kMaxDescriptionBytes);
            } else if (!file.open(QIODevice::ReadOnly)) {
                problems << QStringLiteral("%1: cannot be read (%2)")
                                .arg(info.fileName(), file.errorString());
            } else if (ReadDescription(file.read(kMaxDescriptionBytes), info.filePath(),
                                       description, problems)) {
                byName[key] = std::move(description);
                problemsByName.erase(key);
                continue;
            }
            // A refused user file hides the shipped one of the same name: the user meant to
            // replace it, and decoding with the old one would be a surprise.
            byName.erase(key);
            problemsByName[key] = problems;
        }
    }
    // Descriptions and problems come out ordered by base name, not by folder.
    for (auto& [name, description] : byName)
        set.descriptions.push_back(std::move(description));
    for (auto& [name, problems] : problemsByName)
        set.problems << problems;
    return set;
}

// Lists the shipped folder first, relative to the program ("prefix/bin" gives
// "prefix/share/telmora/decoders"), then "decoders" under configDir when one is given. Because
// that folder comes last, user files override shipped ones in LoadDescriptions.
QStringList DecoderFolders(const QString& programDir, const QString& configDir) {
    QStringList folders;
    folders << QDir::cleanPath(programDir + QStringLiteral("/../share/telmora/decoders"));
    if (!configDir.isEmpty()) folders << QDir(configDir).filePath(QStringLiteral("decoders"));
    return folders;
}

} // namespace telmora
