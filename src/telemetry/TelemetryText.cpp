/*
 * Turns decoded frames into a text line for people, a JSON line for scripts, and a CSV header and
 * rows. ValueText decides what one value shows as and is shared by the text line and the CSV
 * cells. ExactNumber and IsoTime format numbers and times for all three outputs. A CSV row is laid
 * out by its description's column list, in the same order as TelemetryCsvHeader for that
 * description.
 */
#include "telemetry/TelemetryText.h"

#include "common/UtcClock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace telmora {

QString ExactNumber(double value) {
    // Infinities as well as NaN come out as "nan".
    if (!std::isfinite(value)) return QStringLiteral("nan");
    char buffer[40];
    // std::to_chars with no format gives the shortest text that reads back to the same double, for
    // example "0.1" for 0.1. Forty bytes are more than its longest output.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString IsoTime(const UtcDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day,
                  t.hour, t.minute, t.second, t.millisecond);
    return QString::fromLatin1(text);
}

QString ValueText(const TelemetryValue& v) {
    // Checked in this order: an error shows its raw code even when the value also has text, so raw
    // 255 gives "error 255".
    if (v.error) return QStringLiteral("error %1").arg(v.raw);
    if (!v.numeric) return v.text;
    if (!v.text.isEmpty()) return v.text; // enum text, hex record value
    return ExactNumber(v.value);
}

QString TelemetryTextLine(const QString& satellite, const UtcDateTime& time, qint64 packetNumber,
                          const DecodedFrame& frame) {
    QString line;
    // A size guess of about 24 characters per value, plus room for the leading fields; the string
    // grows past it if needed.
    line.reserve(int(24 * (frame.values.size() + 2)));
    line += satellite;
    line += QLatin1Char(' ');
    line += IsoTime(time);
    line += QLatin1String(" #");
    line += QString::number(packetNumber);
    for (const auto& v : frame.values) {
        line += QLatin1Char(' ');
        line += v.name;
        line += QLatin1Char('=');
        // Only non-numeric values are quoted, so spaces inside them stay readable. Enum texts of
        // numeric values are not quoted.
        if (!v.numeric) line += QLatin1Char('"');
        line += ValueText(v);
        if (!v.numeric) line += QLatin1Char('"');
        // No unit follows an error, since the shown code is not in that unit.
        if (!v.unit.isEmpty() && !v.error) {
            line += QLatin1Char(' ');
            line += v.unit;
        }
    }
    return line;
}

namespace {

// JSON text of a double with every digit (QJsonDocument writes 17 significant digits, which
// is also exact; this keeps the shortest form).
QByteArray JsonString(const QString& text) {
    // Wraps the text in a one-element array so QJsonDocument escapes it, then drops the
    // surrounding brackets, leaving only the quoted, escaped string.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

QString CsvField(const QString& text) {
    // A field is quoted only when it holds a comma, a quote or a line break. Quotes inside are
    // doubled, so a"b is written as "a""b".
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r');
    });
    if (plain) return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

} // namespace

QByteArray TelemetryJsonLine(const QString& satellite, const UtcDateTime& time, qint64 packetNumber,
                             const DecodedFrame& frame) {
    QByteArray out = "{\"satellite\":" + JsonString(satellite) +
                     ",\"time\":" + JsonString(IsoTime(time)) +
                     ",\"packet\":" + QByteArray::number(packetNumber) + ",\"values\":[";
    bool first = true;
    for (const auto& v : frame.values) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":" + JsonString(v.name);
        // "value" is left out for errors and text values. "raw" is given for every numeric value,
        // errors included, so a script can still read the error code.
        if (v.numeric && !v.error) out += ",\"value\":" + ExactNumber(v.value).toLatin1();
        if (v.numeric) out += ",\"raw\":" + QByteArray::number(qlonglong(v.raw));
        if (!v.text.isEmpty()) out += ",\"text\":" + JsonString(v.text);
        if (!v.unit.isEmpty()) out += ",\"unit\":" + JsonString(v.unit);
        if (v.error) out += ",\"error\":true";
        out += '}';
    }
    out += "]}";
    return out;
}

QByteArray TelemetryCsvHeader(const Description& description) {
    QStringList names{QStringLiteral("time"), QStringLiteral("packet")};
    // Falls back to Columns() when the description lists no columns of its own.
    for (const auto& column :
         description.columns.isEmpty() ? description.Columns() : description.columns)
        names << CsvField(column);
    return names.join(QLatin1Char(',')).toUtf8() + '\n';
}

QByteArray TelemetryCsvRow(const UtcDateTime& time, qint64 packetNumber,
                           const DecodedFrame& frame) {
    const QStringList& columns = frame.description->columns;
    QByteArray row;
    row.reserve(16 * (columns.size() + 2));
    row += IsoTime(time).toLatin1();
    row += ',';
    row += QByteArray::number(packetNumber);
    const auto cell = [&row](const TelemetryValue* v) {
        row += ',';
        if (!v) return;
        // A plain number is written with std::to_chars, in the same shortest form as ExactNumber.
        // Anything else goes through ValueText and CSV quoting.
        if (v->numeric && !v->error && v->text.isEmpty()) {
            char buffer[40];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, v->value);
            row.append(buffer, int(result.ptr - buffer));
        } else {
            row += CsvField(ValueText(*v)).toUtf8();
        }
    };
    // Values mostly come in column order (a section not taken leaves its columns empty);
    // where they do not, they are looked up by name.
    std::size_t next = 0;
    // Fast path that walks columns and values together. For columns a,b,c and values a,c: a
    // matches, b gets an empty cell, c matches, and all values are used.
    for (const auto& column : columns) {
        const TelemetryValue* v = nullptr;
        if (next < frame.values.size() && frame.values[next].name == column)
            v = &frame.values[next++];
        cell(v);
    }
    // Some value was not matched in order, for example values c,a against columns a,b,c, so the
    // row is rebuilt by name. A value whose name is in no column is dropped, and when names
    // repeat, the last value wins.
    if (next != frame.values.size()) {
        QHash<QString, const TelemetryValue*> byName;
        for (const auto& v : frame.values)
            byName.insert(v.name, &v);
        // Resets the row to the time and packet fields, discarding the cells of the first pass.
        row = IsoTime(time).toLatin1() + ',' + QByteArray::number(packetNumber);
        for (const auto& column : columns)
            cell(byName.value(column));
    }
    return row + '\n';
}

} // namespace telmora
