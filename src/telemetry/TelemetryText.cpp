#include "telemetry/TelemetryText.h"

#include "common/UtcClock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cmath>

namespace telmora {

QString ExactNumber(double value)
{
    if (!std::isfinite(value)) return QStringLiteral("nan");
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString IsoTime(const UtcDateTime& t)
{
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.millisecond, 3, 10, QLatin1Char('0'));
}

QString ValueText(const TelemetryValue& v)
{
    if (v.error) return QStringLiteral("error %1").arg(v.raw);
    if (!v.numeric) return v.text;
    if (!v.text.isEmpty()) return v.text; // enum text, hex record value
    return ExactNumber(v.value);
}

QString TelemetryTextLine(const QString& satellite, const UtcDateTime& time, qint64 packetNumber,
                          const DecodedFrame& frame)
{
    QString line = QStringLiteral("%1 %2 #%3").arg(satellite, IsoTime(time)).arg(packetNumber);
    for (const auto& v : frame.values) {
        line += QLatin1Char(' ') + v.name + QLatin1Char('=');
        QString text = ValueText(v);
        if (!v.numeric) text = QLatin1Char('"') + text + QLatin1Char('"');
        line += text;
        if (!v.unit.isEmpty() && !v.error) line += QLatin1Char(' ') + v.unit;
    }
    return line;
}

namespace {

// JSON text of a double with every digit (QJsonDocument writes 17 significant digits, which
// is also exact; this keeps the shortest form).
QByteArray JsonString(const QString& text)
{
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return json.mid(1, json.size() - 2);
}

QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

} // namespace

QByteArray TelemetryJsonLine(const QString& satellite, const UtcDateTime& time,
                             qint64 packetNumber, const DecodedFrame& frame)
{
    QByteArray out = "{\"satellite\":" + JsonString(satellite) + ",\"time\":" +
                     JsonString(IsoTime(time)) + ",\"packet\":" + QByteArray::number(packetNumber) +
                     ",\"values\":[";
    bool first = true;
    for (const auto& v : frame.values) {
        if (!first) out += ',';
        first = false;
        out += "{\"name\":" + JsonString(v.name);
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

QByteArray TelemetryCsvHeader(const Description& description)
{
    QStringList names{QStringLiteral("time"), QStringLiteral("packet")};
    for (const auto& column : description.columns.isEmpty() ? description.Columns() : description.columns)
        names << CsvField(column);
    return names.join(QLatin1Char(',')).toUtf8() + '\n';
}

QByteArray TelemetryCsvRow(const UtcDateTime& time, qint64 packetNumber, const DecodedFrame& frame)
{
    const QStringList columns = frame.description->columns.isEmpty() ? frame.description->Columns()
                                                                     : frame.description->columns;
    const auto cell = [](const TelemetryValue* v) {
        if (!v) return QString();
        return CsvField(v->numeric && !v->error && v->text.isEmpty() ? ExactNumber(v->value) : ValueText(*v));
    };
    QStringList cells{IsoTime(time), QString::number(packetNumber)};
    // Values mostly come in column order (a section not taken leaves its columns empty);
    // where they do not, they are looked up by name.
    std::size_t next = 0;
    for (const auto& column : columns) {
        const TelemetryValue* v = nullptr;
        if (next < frame.values.size() && frame.values[next].name == column) v = &frame.values[next++];
        cells << cell(v);
    }
    if (next != frame.values.size()) {
        QHash<QString, const TelemetryValue*> byName;
        for (const auto& v : frame.values) byName.insert(v.name, &v);
        cells = QStringList{IsoTime(time), QString::number(packetNumber)};
        for (const auto& column : columns) cells << cell(byName.value(column));
    }
    return cells.join(QLatin1Char(',')).toUtf8() + '\n';
}

} // namespace telmora
