/*
 * Turns what the user types into a station position and a call sign, and writes them back into
 * conf.ini. ReadPosition accepts decimal degrees or a Maidenhead locator, whose centre
 * MaidenheadCentre computes, and CallsignProblem checks the call sign's form. WriteStationPlace
 * rewrites the CALLSIGN and QTH_ lines in place, keeps every other line and the file's line ends,
 * appends the keys it did not find and replaces the file in one write. ReadPosition,
 * CallsignProblem and WriteStationPlace return an empty string on success, otherwise a message for
 * the user.
 */
#include "config/StationPlace.h"

#include "common/AtomicWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstring>

namespace telmora {

namespace {

constexpr qint64 kConfLimitBytes = 1 << 20;

// Comment lines and lines without '=' have no key. Otherwise the part before the first '=' is
// trimmed and upper-cased, so "qth_lat = 48" is found as QTH_LAT.
QByteArray KeyOf(const QByteArray& line) {
    const qsizetype equals = line.indexOf('=');
    if (line.startsWith('#') || equals < 0) return {};
    return line.left(equals).trimmed().toUpper();
}

// Trailing zeros only go when there is a point: 12.0 gives "12.000000", then "12.", then "12".
// -0.0000001 rounds to "-0.000000" and ends as "0".
QByteArray Number(double value, int decimals) {
    QByteArray text = QByteArray::number(value, 'f', decimals);
    // "48.100000" reads better as "48.1".
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    if (text == "-0") text = "0";
    return text;
}

} // namespace

std::optional<LatLon> MaidenheadCentre(const QString& locator) {
    const QString l = locator.trimmed().toUpper();
    if (l.size() != 4 && l.size() != 6 && l.size() != 8) return std::nullopt;
    const auto in = [](QChar c, char first, char last) {
        return c.unicode() >= first && c.unicode() <= last;
    };
    if (!in(l[0], 'A', 'R') || !in(l[1], 'A', 'R') || !in(l[2], '0', '9') || !in(l[3], '0', '9'))
        return std::nullopt;
    // Field letters A to R step 20 degrees of longitude and 10 of latitude, and square digits step
    // 2 and 1. JN58 gives longitude 9*20-180+5*2 = 10 and latitude 13*10-90+8 = 48, the square's
    // south-west corner.
    double lon = (l[0].unicode() - 'A') * 20.0 - 180 + (l[2].unicode() - '0') * 2.0;
    double lat = (l[1].unicode() - 'A') * 10.0 - 90 + (l[3].unicode() - '0') * 1.0;
    double lonStep = 2, latStep = 1;
    if (l.size() >= 6) {
        if (!in(l[4], 'A', 'X') || !in(l[5], 'A', 'X')) return std::nullopt;
        // A subsquare is a 24th of the square: JN58TD adds 19*2/24 to reach 11.583 and 3/24 to
        // reach 48.125.
        lonStep = 2.0 / 24;
        latStep = 1.0 / 24;
        lon += (l[4].unicode() - 'A') * lonStep;
        lat += (l[5].unicode() - 'A') * latStep;
    }
    if (l.size() == 8) {
        if (!in(l[6], '0', '9') || !in(l[7], '0', '9')) return std::nullopt;
        lonStep /= 10;
        latStep /= 10;
        lon += (l[6].unicode() - '0') * lonStep;
        lat += (l[7].unicode() - '0') * latStep;
    }
    // The corner plus half of the last step is the centre: JN58 gives 48.5, 11, and JN58TD gives
    // about 48.146, 11.625.
    return LatLon{lat + latStep / 2, lon + lonStep / 2};
}

QString ReadPosition(const QString& text, LatLon& position) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QStringLiteral("give latitude and longitude, or a locator");
    static const QRegularExpression degrees(
        QStringLiteral(R"(^([+-]?\d+(?:\.\d+)?)\s*(?:[,;]\s*|\s+)([+-]?\d+(?:\.\d+)?)$)"));
    const QRegularExpressionMatch m = degrees.match(t);
    if (m.hasMatch()) {
        const double lat = m.captured(1).toDouble();
        const double lon = m.captured(2).toDouble();
        if (lat < -90 || lat > 90) return QStringLiteral("latitude must lie from -90 to 90 degrees");
        if (lon < -180 || lon > 180)
            return QStringLiteral("longitude must lie from -180 to 180 degrees");
        position = {lat, lon};
        return {};
    }
    if (const std::optional<LatLon> centre = MaidenheadCentre(t)) {
        position = *centre;
        return {};
    }
    return QStringLiteral("\"%1\" is neither \"latitude longitude\" in degrees nor a locator "
                          "of 4, 6 or 8 characters (JN58td)")
        .arg(t);
}

QString CallsignProblem(const QString& callsign) {
    static const QRegularExpression form(QStringLiteral("^[A-Z0-9/]{3,10}$"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    static const QRegularExpression letter(QStringLiteral("[A-Z]"));
    const QString c = callsign.trimmed().toUpper();
    // The call sign must be 3 to 10 of A-Z, 0-9 and '/', with at least one digit and one letter:
    // dl1abc passes, while ABC and 12345 do not.
    if (!form.match(c).hasMatch() || !digit.match(c).hasMatch() || !letter.match(c).hasMatch())
        return QStringLiteral("\"%1\" is not a call sign (3 to 10 letters and digits)")
            .arg(callsign.trimmed());
    return {};
}

QByteArray LineEndOf(const QByteArray& text) {
    const qsizetype lf = text.indexOf('\n');
    // Decided by the first line alone: CR LF when its LF follows a CR, otherwise LF, which is also
    // the answer for a file with no line end.
    return lf > 0 && text[lf - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

QString WriteStationPlace(const QString& confPath, const StationPlace& place) {
    // A regular file only (a link to one is written through to it).
    const QFileInfo info(confPath);
    if (!info.isFile()) return QStringLiteral("%1 is not a regular file").arg(confPath);
    if (info.size() > kConfLimitBytes) return QStringLiteral("%1 is too large").arg(confPath);
    QFile file(confPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(confPath, file.errorString());
    // Reads at most one byte past the limit; the size was already checked above.
    const QByteArray old = file.read(kConfLimitBytes + 1);
    file.close();
    const QByteArray end = LineEndOf(old);

    const QList<QPair<QByteArray, QByteArray>> values = {
        {"CALLSIGN", place.callsign.trimmed().toUpper().toLatin1()},
        {"QTH_LAT", Number(place.latitudeDeg, 6)},
        {"QTH_LONG", Number(place.longitudeDeg, 6)},
        {"QTH_HEIGHT", Number(place.heightKm, 4)},
    };
    // A final line end would leave an empty last piece. It is removed here and restored when the
    // lines are joined.
    QList<QByteArray> lines = old.split('\n');
    const bool endsWithLineEnd = old.endsWith('\n');
    if (endsWithLineEnd) lines.removeLast();
    QList<bool> written(values.size(), false);
    for (QByteArray& line : lines) {
        const bool cr = line.endsWith('\r');
        // The CR is set aside to find the key and put back on the new line, so each rewritten line
        // keeps its own ending. Every line with a matching key is replaced, not only the first.
        const QByteArray key = KeyOf(cr ? line.chopped(1) : line);
        for (int i = 0; i < values.size(); ++i) {
            if (key != values[i].first) continue;
            line = values[i].first + '=' + values[i].second + (cr ? "\r" : "");
            written[i] = true;
        }
    }
    QByteArray text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || endsWithLineEnd) text += '\n';
    }
    // A last line without a line end first gets the file's one. Missing keys are then appended in
    // the order of values.
    if (!text.isEmpty() && !text.endsWith('\n')) text += end;
    for (int i = 0; i < values.size(); ++i)
        if (!written[i]) text += values[i].first + '=' + values[i].second + end;

    // The whole text is written at once. A nonzero result is an error number, shown to the user
    // through strerror.
    const int error = WriteFileAtomically(QFile::encodeName(confPath).toStdString(),
                                          std::string_view(text.constData(), text.size()));
    if (error != 0)
        return QStringLiteral("cannot write %1: %2").arg(confPath, QString::fromLocal8Bit(std::strerror(error)));
    return {};
}

} // namespace telmora
