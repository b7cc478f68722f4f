/*
 * Builds the form-encoded body of one SiDS post from a SidsReport. SidsFormFields formats each
 * value: an ISO timestamp with milliseconds, coordinates with hemisphere letters, an upper-case
 * hex frame and angles to one decimal. EncodeForm then percent-encodes every name and value and
 * joins the pairs with "&". UtcMilliseconds goes the other way, from a civil UTC time to
 * milliseconds since 1970.
 */
#include "forwarding/SidsForm.h"

#include "common/UtcClock.h"

#include <cmath>
#include <cstdio>

namespace telmora {

namespace {

constexpr qint64 kMsPerDay = 86400000;

// A degree value with four decimals and the hemisphere letter instead of a sign.
QString Hemisphere(double degrees, char positive, char negative) {
    // Negative values take the second letter and lose their sign: -11.5 with 'E' and 'W' gives
    // "11.5000W"; zero counts as positive.
    const char letter = degrees < 0 ? negative : positive;
    return QString::number(std::fabs(degrees), 'f', 4) + QLatin1Char(letter);
}

// One decimal; a value that rounds to zero is "0.0", never "-0.0".
QString OneDecimal(double value) {
    QString text = QString::number(value, 'f', 1);
    // -0.04 formats as "-0.0" and becomes "0.0".
    if (text == QLatin1String("-0.0")) text.remove(0, 1);
    return text;
}

// Letters, digits and the four marks *-._ pass unchanged.
bool KeptAsIs(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
           c == '-' || c == '.' || c == '_';
}

void AppendEncoded(QByteArray& out, const QString& text) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    const qsizetype start = out.size();
    // Each UTF-8 byte takes at most three characters, so writing through the raw pointer cannot
    // overrun; the unused tail is cut off after the loop.
    out.resize(start + 3 * utf8.size()); // room for every byte escaped
    char* to = out.data() + start;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // A space becomes "+", any other byte %XX in upper case: "é" is bytes C3 A9 and becomes
        // "%C3%A9".
        if (KeptAsIs(c)) {
            *to++ = ch;
        } else if (c == ' ') {
            *to++ = '+';
        } else {
            *to++ = '%';
            *to++ = kHex[c >> 4];
            *to++ = kHex[c & 0x0F];
        }
    }
    out.truncate(to - out.constData());
}

} // namespace

QString SidsTimestamp(qint64 utcMs) {
    // Floor division keeps instants before 1970 on the right day.
    qint64 days = utcMs / kMsPerDay;
    // For utcMs -1, C++ truncating division gives days 0 and remainder -1; the correction makes
    // days -1 and msOfDay 86399999, which prints as 23:59:59.999.
    qint64 msOfDay = utcMs % kMsPerDay;
    if (msOfDay < 0) {
        msOfDay += kMsPerDay;
        --days;
    }
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    const int ms = static_cast<int>(msOfDay % 1000);
    const int second = static_cast<int>(msOfDay / 1000 % 60);
    const int minute = static_cast<int>(msOfDay / 60000 % 60);
    const int hour = static_cast<int>(msOfDay / 3600000);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hour,
                  minute, second, ms);
    return QString::fromLatin1(text);
}

QString SidsLongitude(double degrees) {
    return Hemisphere(degrees, 'E', 'W');
}

QString SidsLatitude(double degrees) {
    return Hemisphere(degrees, 'N', 'S');
}

QString SidsFrameHex(const QByteArray& frame) {
    // Bytes 0x8A 0x01 give "8A01".
    return QString::fromLatin1(frame.toHex().toUpper());
}

qint64 UtcMilliseconds(const UtcDateTime& utc) {
    const qint64 days = DaysFromCivil(utc.year, utc.month, utc.day);
    // 1 h 2 min 3 s 4 ms add (62*60+3)*1000+4 = 3723004 ms to the start of the day.
    return days * kMsPerDay + ((utc.hour * 60LL + utc.minute) * 60 + utc.second) * 1000 +
           utc.millisecond;
}

// The call sign is trimmed and upper-cased here, whatever the report holds.
FormFields SidsFormFields(const SidsReport& report) {
    return {
        {QStringLiteral("noradID"), QString::number(report.noradId)},
        {QStringLiteral("source"), report.callsign.trimmed().toUpper()},
        {QStringLiteral("timestamp"), SidsTimestamp(report.utcMs)},
        {QStringLiteral("frame"), SidsFrameHex(report.ax25)},
        {QStringLiteral("locator"), QStringLiteral("longLat")},
        {QStringLiteral("longitude"), SidsLongitude(report.longitudeDeg)},
        {QStringLiteral("latitude"), SidsLatitude(report.latitudeDeg)},
        {QStringLiteral("azimuth"), OneDecimal(report.azimuthDeg)},
        {QStringLiteral("elevation"), OneDecimal(report.elevationDeg)},
        {QStringLiteral("version"), report.version},
    };
}

QByteArray EncodeForm(const FormFields& fields) {
    QByteArray out;
    out.reserve(512);
    for (const auto& [name, value] : fields) {
        // The separator goes before every pair but the first; each pair adds at least "=", so out
        // is never empty after one.
        if (!out.isEmpty()) out.append('&');
        AppendEncoded(out, name);
        out.append('=');
        AppendEncoded(out, value);
    }
    return out;
}

} // namespace telmora
