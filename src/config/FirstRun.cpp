/*
 * Installs the packaged example station on first run. SetUpFirstRun decides whether this applies
 * and calls InstallExampleStation. InstallExampleStation reads every source file into memory and
 * rewrites FILE_PATH and TLEFILE in conf.ini. It then checks for an existing conf.ini and creates
 * the target folders before writing anything. The writes go through QSaveFile in reverse order, so
 * conf.ini, whose presence marks a set-up station, is written last; an error at any step stops
 * with a message.
 */
#include "config/FirstRun.h"

#include "common/AtomicWrite.h"
#include "config/StationPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>
#include <algorithm>

namespace telmora {

namespace {
const QString kConfName = QStringLiteral("conf.ini");
const QString kSatAppName = QStringLiteral("sat_app.ini");

// The key of a "KEY=value" line, upper case, blanks around it removed; empty for comments.
QByteArray KeyOf(const QByteArray& line) {
    // A line without '=' or starting with '#' gives an empty key, which matches none of the keys
    // looked for, so such a line is copied unchanged.
    const qsizetype equals = line.indexOf('=');
    if (line.startsWith('#') || equals < 0) return {};
    return line.left(equals).trimmed().toUpper();
}

QByteArray ValueOf(const QByteArray& line) {
    // This is called only for lines whose key matched, so an '=' is present; the value is the text
    // after the first one, trimmed.
    return line.mid(line.indexOf('=') + 1).trimmed();
}

// conf.ini's lines (a line ends at CR, LF or CR LF), each without its line end.
QList<QByteArray> Lines(const QByteArray& text) {
    QByteArray unified = text;
    // CR LF is replaced before a lone CR; otherwise each CR LF would become two line ends.
    unified.replace("\r\n", "\n").replace('\r', '\n');
    QList<QByteArray> lines = unified.split('\n');
    // A trailing line end leaves one empty last element from split, which is dropped so that it is
    // not written back as an extra line.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

struct Copy {
    QString from;
    QString to;
    QByteArray content;
};

bool Fail(QString& message, const QString& text) {
    message = text;
    return false;
}
} // namespace

QString PackagedExampleDir(const QString& programDir) {
    const QString dir = QDir::cleanPath(programDir + QStringLiteral("/../share/telmora/examples"));
    // For example, programDir /usr/bin gives /usr/share/telmora/examples after cleanPath.
    return QFileInfo::exists(dir + QLatin1Char('/') + kConfName) ? dir : QString();
}

QString UserCapturesDir() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = !xdg.isEmpty() && QDir::isAbsolutePath(xdg)
                             ? xdg
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/telmora/captures"));
}

bool InstallExampleStation(const QString& exampleDir, const QString& configDir,
                           const QString& capturesDir, QString& message) {
    const QDir example(exampleDir);
    const QDir config(configDir);
    QFile conf(example.filePath(kConfName));
    if (!conf.open(QIODevice::ReadOnly))
        return Fail(message, QStringLiteral("cannot read the example %1: %2")
                                 .arg(conf.fileName(), conf.errorString()));

    // conf.ini as shipped, FILE_PATH pointing at the captures folder; the element file it
    // names is copied beside it and named without a folder.
    // The copy keeps the line ends of the file as shipped.
    const QByteArray shipped = conf.readAll();
    const QByteArray end = LineEndOf(shipped);
    QByteArray confText;
    QString elementPath;
    QByteArray callsign;
    // callsign stays empty and latitude and longitude stay "0" when the shipped conf.ini lacks
    // those keys; they only feed the success message.
    QByteArray latitude = "0", longitude = "0";
    bool filePathSet = false;
    for (const QByteArray& line : Lines(shipped)) {
        const QByteArray key = KeyOf(line);
        if (key == "FILE_PATH") {
            confText += "FILE_PATH=" + QFile::encodeName(capturesDir) + end;
            filePathSet = true;
        } else if (key == "TLEFILE") {
            // The TLEFILE value is taken relative to the example folder (QDir::filePath leaves an
            // absolute value as it is). Only its file name is written back, because the copy lands
            // in configDir.
            elementPath = example.filePath(QFile::decodeName(ValueOf(line)));
            confText += "TLEFILE=" + QFile::encodeName(QFileInfo(elementPath).fileName()) + end;
        } else {
            if (key == "CALLSIGN") callsign = ValueOf(line).toUpper();
            if (key == "QTH_LAT") latitude = ValueOf(line);
            if (key == "QTH_LONG") longitude = ValueOf(line);
            confText += line + end;
        }
    }
    // When the shipped file has no FILE_PATH line, one is appended so that captures still go to
    // capturesDir.
    if (!filePathSet) confText += "FILE_PATH=" + QFile::encodeName(capturesDir) + end;

    QList<Copy> copies = {{conf.fileName(), config.filePath(kConfName), confText}};
    // An empty elementPath means conf.ini had no TLEFILE line, so only sat_app.ini is copied
    // besides conf.ini.
    for (const QString& path : {elementPath, example.filePath(kSatAppName)}) {
        if (path.isEmpty()) continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Fail(message, QStringLiteral("cannot read the example %1: %2")
                                     .arg(file.fileName(), file.errorString()));
        copies.append({path, config.filePath(QFileInfo(path).fileName()), file.readAll()});
    }

    // All sources have been read before this check, so a missing example file fails before any
    // folder is created.
    if (QFileInfo::exists(config.filePath(kConfName)))
        return Fail(message, QStringLiteral("%1 exists already; the example station was not copied")
                                 .arg(config.filePath(kConfName)));
    if (!QDir().mkpath(configDir))
        return Fail(message, QStringLiteral("cannot create %1").arg(configDir));
    if (!QDir().mkpath(capturesDir))
        return Fail(message, QStringLiteral("cannot create %1").arg(capturesDir));

    // conf.ini last: until it is in place the station counts as not set up.
    std::reverse(copies.begin(), copies.end());
    for (const Copy& copy : copies) {
        // conf.ini is not skipped here, because its absence was checked above.
        if (copy.to != config.filePath(kConfName) && QFileInfo::exists(copy.to))
            continue; // the user's own file stays
        // Only a regular file (or none) is replaced, never a device or fifo in its place.
        if (const int refused = CheckWriteTarget(QFile::encodeName(copy.to).toStdString()))
            return Fail(message, QStringLiteral("cannot write %1: %2")
                                     .arg(copy.to, QString::fromLocal8Bit(
                                                       WriteErrorText(refused).c_str())));
        // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves
        // no half-written target.
        QSaveFile out(copy.to);
        if (!out.open(QIODevice::WriteOnly) || out.write(copy.content) != copy.content.size() ||
            !out.commit())
            return Fail(message,
                        QStringLiteral("cannot write %1: %2").arg(copy.to, out.errorString()));
    }
    message = QStringLiteral("No conf.ini was found: the example station (%1 at %2 %3) was "
                             "copied to %4; captures go to %5. Set your own call sign and "
                             "position with CALLSIGN, QTH_LAT, QTH_LONG and QTH_HEIGHT in %6.")
                  .arg(QString::fromLatin1(callsign), QString::fromLatin1(latitude),
                       QString::fromLatin1(longitude), configDir, capturesDir,
                       config.filePath(kConfName));
    return true;
}

bool SetUpFirstRun(ConfigLocation& location, const QString& programDir, QString& message) {
    message.clear();
    if (!location.dir.isEmpty() || location.explicitDir || location.userDir.isEmpty()) return false;
    const QString example = PackagedExampleDir(programDir);
    if (example.isEmpty()) return false;
    if (!InstallExampleStation(example, location.userDir, UserCapturesDir(), message)) return false;
    location.dir = location.userDir;
    return true;
}

} // namespace telmora
