#include "config/ModemAssignments.h"

#include "common/AtomicWrite.h"
#include "common/MainView.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace telmora {

namespace {

const QString kFindingPrefix = QStringLiteral("?? -> ");

void Report(MainView& view, const QString& label, const QString& finding) {
    view.SetLabelText(Control::Label6, label);
    view.AddListItem(Control::List2, finding);
}

// Why a line's program cannot be started, or empty text when it names a program file.
QString ProgramProblem(const std::vector<std::string_view>& fields) {
    // Fewer than ModemAssignmentFields::Count fields means there is no program field to examine.
    if (fields.size() < ModemAssignmentFields::Count)
        return QStringLiteral("?? (fewer than 4 fields) -> ");
    const QFileInfo program(AssignmentProgramPath(fields[ModemAssignmentFields::Program]));
    // A path followed by arguments names no file, so it is reported like a missing one.
    if (!program.isFile()) return kFindingPrefix;
    if (!program.isExecutable()) return QStringLiteral("?? (not executable) -> ");
    return {};
}

// Each line is name;host;port;program in Windows-1252 with a CR LF end; characters of the name
// outside the set become '?'.
QByteArray AssignmentLine(const QString& satelliteName) {
    return ToWindows1252(satelliteName) + ';' + kDefaultModemHost + ';' +
           QByteArray::number(kDefaultModemPort) + ';' + kDefaultModemProgram + "\r\n";
}

} // namespace

std::vector<std::string_view> SplitAssignmentFields(std::string_view line) {
    std::vector<std::string_view> fields;
    // An empty line gives no field; otherwise n separators give n + 1 fields, empty ones included.
    // For example, "A;;b" gives "A", "" and "b".
    if (line.empty()) return fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(';', start);
        if (end == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

QString AssignmentName(std::string_view field) {
    return FromWindows1252(field);
}

QString AssignmentProgramPath(std::string_view field) {
    // The path bytes are decoded with the file-name encoding, not as Windows-1252 like the name
    // field.
    return QFile::decodeName(QByteArray(field.data(), static_cast<qsizetype>(field.size())));
}

void CheckModemAssignments(const QString& satAppPath, MainView& view) {
    std::vector<std::string> lines;
    std::string problem;
    const FailureKind failure = ReadTextLines(QFile::encodeName(satAppPath).toStdString(), lines,
                                              kModemAssignmentFileLimitBytes, &problem);
    // A missing file and an unreadable one are reported separately; both put the text in Label6
    // and List2 and stop.
    if (failure == FailureKind::FileNotFound) {
        Report(view, QStringLiteral("no sat_app.ini at ") + satAppPath,
               kFindingPrefix + QStringLiteral("no sat_app.ini at ") + satAppPath);
        return;
    }
    if (failure != FailureKind::None) {
        const QString reason = QStringLiteral("not read: ") + satAppPath + QLatin1Char(' ') +
                               QString::fromStdString(problem);
        Report(view, reason, kFindingPrefix + reason);
        return;
    }
    for (const std::string& line : lines) {
        // Empty lines are skipped.
        if (line.empty()) continue;
        const QString shown = FromWindows1252(line);
        // Label6 shows each line as it is checked and ends at "ready ...".
        view.SetLabelText(Control::Label6, shown);
        const QString problem = ProgramProblem(SplitAssignmentFields(line));
        if (!problem.isEmpty()) view.AddListItem(Control::List2, problem + shown);
    }
    view.SetLabelText(Control::Label6, QStringLiteral("ready ..."));
}

void ListAssignmentsOfNoSatellite(const QString& satAppPath, MainView& view) {
    std::vector<std::string> lines;
    if (ReadTextLines(QFile::encodeName(satAppPath).toStdString(), lines,
                      kModemAssignmentFileLimitBytes) != FailureKind::None)
        return; // the check has told why
    // A line is found only by the exact name of a satellite of the list.
    QSet<QString> names;
    // Each Combo1 entry goes into a set, so each line costs one lookup.
    for (int i = 0, count = view.ListCount(Control::Combo1); i < count; ++i)
        names.insert(view.ListItem(Control::Combo1, i));
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::vector<std::string_view> fields = SplitAssignmentFields(line);
        if (!names.contains(AssignmentName(fields[ModemAssignmentFields::Name])))
            view.AddListItem(Control::List2, QStringLiteral("?? (no satellite of this name) -> ") +
                                                 FromWindows1252(line));
    }
}

void WriteModemAssignments(const QString& workingDirPath, MainView& view) {
    const QString path = QDir(workingDirPath).filePath(QStringLiteral("sat_app.ini"));
    // Only a regular file (or none) is replaced, never a device or fifo in its place.
    if (const int refused = CheckWriteTarget(QFile::encodeName(path).toStdString())) {
        const QString why = QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
                            QString::fromLocal8Bit(WriteErrorText(refused).c_str());
        Report(view, why, kFindingPrefix + why);
        return;
    }
    // A file there already, edited perhaps for hours, is kept as sat_app.ini.bak first.
    const QString backup = path + QStringLiteral(".bak");
    bool keptOld = false;
    const QFileInfo old(path);
    // isSymLink is tested as well, because exists() follows the link, so a dangling link would
    // otherwise look like no file.
    if (old.exists() || old.isSymLink()) {
        QString why;
        QByteArray content;
        if (old.isSymLink() || !old.isFile()) {
            why = QStringLiteral("is not a regular file");
        } else if (static_cast<std::size_t>(old.size()) > kModemAssignmentFileLimitBytes) {
            why = QStringLiteral("is larger than %1 bytes").arg(kModemAssignmentFileLimitBytes);
        } else {
            QFile in(path);
            // Reading at most limit + 1 bytes and comparing the count with the size QFileInfo saw
            // catches a file that changed size or could not be read whole.
            if (!in.open(QIODevice::ReadOnly) ||
                (content = in.read(static_cast<qint64>(kModemAssignmentFileLimitBytes) + 1)).size() != old.size())
                why = QStringLiteral("cannot be read: ") + in.errorString();
        }
        const QFileInfo bak(backup);
        // The backup name must also hold a regular file or nothing, so no link or special file at
        // the .bak name is replaced.
        if (why.isEmpty() && (bak.isSymLink() || (bak.exists() && !bak.isFile())))
            why = QStringLiteral("cannot be kept: %1 is not a regular file").arg(backup);
        if (why.isEmpty()) {
            QSaveFile copy(backup);
            if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() ||
                !copy.commit())
                why = QStringLiteral("cannot be kept as %1: %2").arg(backup, copy.errorString());
        }
        // Any problem with the old file or its backup stops here, before sat_app.ini is touched.
        if (!why.isEmpty()) {
            const QString text =
                QStringLiteral("not written: the old %1 %2").arg(path, why);
            Report(view, text, kFindingPrefix + text);
            return;
        }
        keptOld = true;
    }
    QSaveFile file(path);
    // Replaces the old file in one step; where the folder refuses a temporary file but
    // the old file may be written, it is overwritten in place.
    file.setDirectWriteFallback(true);
    bool written = file.open(QIODevice::WriteOnly);
    const int count = view.ListCount(Control::Combo1);
    // written is tested in the loop condition, so the first failed write ends the loop; commit is
    // then skipped and QSaveFile discards the unfinished save.
    for (int i = 0; written && i < count; ++i)
        written = file.write(AssignmentLine(view.ListItem(Control::Combo1, i))) >= 0;
    if (written) written = file.commit();
    if (!written) {
        const QString why =
            QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
        Report(view, why, kFindingPrefix + why);
        return;
    }
    // count is the Combo1 size read before writing, so it matches the number of lines written.
    QString done = QStringLiteral("%1 written, %2 lines").arg(path).arg(count);
    if (keptOld) done += QStringLiteral("; the old file is kept as %1").arg(backup);
    view.SetLabelText(Control::Label6, done);
}

} // namespace telmora
