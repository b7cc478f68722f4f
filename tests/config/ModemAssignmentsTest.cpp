#include "config/ModemAssignments.h"

#include "support/FakeView.h"
#include "support/ModemScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace telmora;
using namespace telmora::testing;

namespace {

// A missing file reads as "<missing>", not as empty, so an empty written file can be told apart
// from no file at all.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// No folders are made here, so callers must write into a folder that already exists.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A folder with an executable program "modem.sh", a plain file "notes.txt" and a
// sub-folder "folder", for sat_app.ini lines to name.
struct ProgramFolder {
    ProgramFolder() {
        WriteModemScript(dir.path(), QStringLiteral("modem.sh"));
        WriteAll(dir.filePath(QStringLiteral("notes.txt")), "not a program");
        QDir(dir.path()).mkdir(QStringLiteral("folder"));
    }
    // "%1" in text stands for the folder.
    QByteArray Expand(const QString& text) const { return text.arg(dir.path()).toUtf8(); }
    QString SatApp() const { return dir.filePath(QStringLiteral("sat_app.ini")); }
    // dir is a member, so it is constructed before the constructor body runs; the body can
    // therefore write into it.
    QTemporaryDir dir;
};

} // namespace

class ModemAssignmentsTest : public QObject {
    Q_OBJECT

private slots:
    void splitsAtEveryDelimiterWithoutTrimming_data();
    void splitsAtEveryDelimiterWithoutTrimming();
    void writesOneLinePerSatelliteInListOrder();
    void writesAnEmptyFileForAnEmptyList();
    void writeReplacesAnExistingFile();
    void noBackupNoWrite();
    void writeFailureIsToldAndNothingElseHappens();
    void checkReportsLinesWithoutAProgram_data();
    void checkReportsLinesWithoutAProgram();
    void checkingTwiceAddsTheFindingsTwice();
    void checkOfAMissingFileTellsTheUser();
    void checkOfAFileThatMustNotBeReadTellsTheUser_data();
    void checkOfAFileThatMustNotBeReadTellsTheUser();
};

void ModemAssignmentsTest::splitsAtEveryDelimiterWithoutTrimming_data() {
    // These rows fix the split rule. N delimiters give N+1 fields, an empty line gives none,
    // blanks are kept and there is no cap at four fields; for example, "AO-73;" gives "AO-73" and
    // "".
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("empty line has no field") << QByteArray() << QStringList{};
    QTest::newRow("four fields") << QByteArray("AO-73;localhost;8100;/usr/bin/direwolf")
                                 << QStringList{"AO-73", "localhost", "8100", "/usr/bin/direwolf"};
    QTest::newRow("blanks kept") << QByteArray(" AO 73 ; host;8100 ;x")
                                 << QStringList{" AO 73 ", " host", "8100 ", "x"};
    QTest::newRow("trailing delimiter") << QByteArray("AO-73;") << QStringList{"AO-73", ""};
    QTest::newRow("only delimiters") << QByteArray(";;") << QStringList{"", "", ""};
    QTest::newRow("five fields") << QByteArray("a;b;c;d;e") << QStringList{"a", "b", "c", "d", "e"};
}

void ModemAssignmentsTest::splitsAtEveryDelimiterWithoutTrimming() {
    QFETCH(QByteArray, line);
    QFETCH(QStringList, fields);
    // The fields are std::string_view, so the text is kept in a variable that lives for the whole
    // loop.
    const std::string text = line.toStdString();
    QStringList got;
    for (std::string_view field : SplitAssignmentFields(text))
        got << QString::fromLatin1(field.data(), static_cast<qsizetype>(field.size()));
    QCOMPARE(got, fields);
}

void ModemAssignmentsTest::writesOneLinePerSatelliteInListOrder() {
    QTemporaryDir dir;
    FakeView view;
    // The items are added unsorted. The expected file below is in byte order, with capitals before
    // "zarya".
    view.AddListItems(Control::Combo1, {"ISS", "AO-73", "zarya", "FUNcube-1", "NAYIF 1"});

    WriteModemAssignments(dir.path(), view);

    // Each satellite gets the same default host, port and program, and each line ends with CR LF.
    const QByteArray tail = ";localhost;8100;/usr/bin/direwolf\r\n";
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("sat_app.ini"))),
             "AO-73" + tail + "FUNcube-1" + tail + "ISS" + tail + "NAYIF 1" + tail + "zarya" +
                 tail);
    // A successful write adds no finding to List2, and Label6 names the path that was written.
    QVERIFY(view.lists.value(Control::List2).isEmpty());
    QVERIFY(view.messages.isEmpty());
    QVERIFY(
        view.labels.value(Control::Label6).contains(dir.filePath(QStringLiteral("sat_app.ini"))));
}

void ModemAssignmentsTest::writesAnEmptyFileForAnEmptyList() {
    QTemporaryDir dir;
    FakeView view;

    WriteModemAssignments(dir.path(), view);

    // An empty list still creates the file; it reads as empty, not as "<missing>".
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("sat_app.ini"))), QByteArray());
}

void ModemAssignmentsTest::writeReplacesAnExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sat_app.ini"));
    WriteAll(path, QByteArray(500, 'x'));
    FakeView view;
    view.AddListItem(Control::Combo1, QStringLiteral("AO-73"));

    WriteModemAssignments(dir.path(), view);

    QCOMPARE(ReadAll(path), QByteArray("AO-73;localhost;8100;/usr/bin/direwolf\r\n"));
    // The old file is kept beside it, and the window says so.
    QCOMPARE(ReadAll(path + QStringLiteral(".bak")), QByteArray(500, 'x'));
    QVERIFY2(view.labels.value(Control::Label6)
                 .endsWith(QStringLiteral("; the old file is kept as %1.bak").arg(path)),
             qPrintable(view.labels.value(Control::Label6)));

    // A second make keeps the file it replaces, the generated one.
    WriteAll(path, "edited\r\n");
    // The second write backs up the hand-edited file and overwrites the earlier .bak.
    WriteModemAssignments(dir.path(), view);
    QCOMPARE(ReadAll(path + QStringLiteral(".bak")), QByteArray("edited\r\n"));
}

void ModemAssignmentsTest::noBackupNoWrite() {
    // A .bak that is not a regular file is never written through; sat_app.ini stays as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sat_app.ini"));
    WriteAll(path, "mine\r\n");
    const QString target = dir.filePath(QStringLiteral("target"));
    WriteAll(target, "untouched");
    // The .bak is a link to another file. Writing the backup through it would change that file, so
    // the whole write is refused.
    QVERIFY(QFile::link(target, path + QStringLiteral(".bak")));
    FakeView view;
    view.AddListItem(Control::Combo1, QStringLiteral("AO-73"));

    WriteModemAssignments(dir.path(), view);

    QCOMPARE(ReadAll(path), QByteArray("mine\r\n"));
    QCOMPARE(ReadAll(target), QByteArray("untouched"));
    QVERIFY2(view.labels.value(Control::Label6).startsWith(QStringLiteral("not written: ")),
             qPrintable(view.labels.value(Control::Label6)));
    // The refusal is also added to List2 as exactly one finding.
    QCOMPARE(view.lists.value(Control::List2).size(), 1);
}

void ModemAssignmentsTest::writeFailureIsToldAndNothingElseHappens() {
    QTemporaryDir dir;
    // A "working directory" that is a plain file: nothing can be created in it, even by root.
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    WriteAll(notAFolder, "x");
    FakeView view;
    view.AddListItem(Control::Combo1, QStringLiteral("AO-73"));

    // A plain file passed as the folder makes every create fail, whatever the user's rights.
    WriteModemAssignments(notAFolder, view);

    QVERIFY2(view.labels.value(Control::Label6).startsWith(QStringLiteral("cannot write ")),
             qPrintable(view.labels.value(Control::Label6)));
    QCOMPARE(view.lists.value(Control::List2).size(), 1);
    QVERIFY(
        view.lists.value(Control::List2).first().startsWith(QStringLiteral("?? -> cannot write")));
    QVERIFY(view.messages.isEmpty());
    QCOMPARE(ReadAll(notAFolder), QByteArray("x"));
}

void ModemAssignmentsTest::checkReportsLinesWithoutAProgram_data() {
    // Expand replaces every %1 with the program folder before the file is written; for example,
    // "%1/modem.sh" becomes "<folder>/modem.sh".
    QTest::addColumn<QString>("content"); // "%1" is the program folder
    QTest::addColumn<QStringList>("findings");
    const QString good = QStringLiteral("AO-73;localhost;8100;%1/modem.sh");
    QTest::newRow("all programs exist") << good + "\r\nISS;localhost;8101;%1/modem.sh\r\n"
                                        << QStringList{};
    QTest::newRow("missing program") << good + "\r\nISS;localhost;8100;%1/missing\r\n"
                                     << QStringList{"?? -> ISS;localhost;8100;%1/missing"};
    // The whole fourth field is taken as the path, so added arguments or a leading blank name a
    // file that does not exist.
    QTest::newRow("program with arguments")
        << QStringLiteral("ISS;localhost;8100;%1/modem.sh -p 8100\r\n")
        << QStringList{"?? -> ISS;localhost;8100;%1/modem.sh -p 8100"};
    QTest::newRow("blank before the path") << QStringLiteral("ISS;localhost;8100; %1/modem.sh\r\n")
                                           << QStringList{"?? -> ISS;localhost;8100; %1/modem.sh"};
    QTest::newRow("a folder is no program")
        << QStringLiteral("ISS;h;1;%1/folder\r\n") << QStringList{"?? -> ISS;h;1;%1/folder"};
    // A file that exists but cannot be executed gets its own reason in the finding, unlike a
    // missing path or a folder.
    QTest::newRow("not executable") << QStringLiteral("ISS;h;1;%1/notes.txt")
                                    << QStringList{"?? (not executable) -> ISS;h;1;%1/notes.txt"};
    // A finding echoes the line without its line end, and says why when the line is too short to
    // have a program field.
    QTest::newRow("fewer than four fields")
        << good + "\r\nISS;localhost\r\n"
        << QStringList{"?? (fewer than 4 fields) -> ISS;localhost"};
    QTest::newRow("empty lines skipped") << "\r\n\r\n" + good + "\r\n\r\n" << QStringList{};
    // Only the fourth field is checked, so a missing program in a fifth field is not reported.
    QTest::newRow("fields after the fourth ignored")
        << QStringLiteral("ISS;localhost;8100;%1/modem.sh;%1/missing\r\n") << QStringList{};
    // Lines ended by LF alone, and a last line with no end, are still split and checked.
    QTest::newRow("lines ended by LF alone")
        << QStringLiteral("ISS;h;1;%1/missing\nAO-73;h;1;%1/gone")
        << QStringList{"?? -> ISS;h;1;%1/missing", "?? -> AO-73;h;1;%1/gone"};
    QTest::newRow("empty file") << QString() << QStringList{};
}

void ModemAssignmentsTest::checkReportsLinesWithoutAProgram() {
    QFETCH(QString, content);
    QFETCH(QStringList, findings);
    ProgramFolder folder;
    WriteAll(folder.SatApp(), folder.Expand(content));
    FakeView view;
    // A finding already in List2 must survive the check, since the check only appends.
    view.AddListItem(Control::List2, QStringLiteral("earlier finding"));

    CheckModemAssignments(folder.SatApp(), view);

    QStringList expected{QStringLiteral("earlier finding")};
    for (const QString& finding : findings)
        expected << finding.arg(folder.dir.path());
    QCOMPARE(view.lists.value(Control::List2), expected);
    // After any check, findings or not, Label6 reads "ready ...".
    QCOMPARE(view.labels.value(Control::Label6), QStringLiteral("ready ..."));
    QVERIFY(view.messages.isEmpty());
}

void ModemAssignmentsTest::checkingTwiceAddsTheFindingsTwice() {
    ProgramFolder folder;
    WriteAll(folder.SatApp(), folder.Expand("AO-73;h;1;%1/modem.sh\r\nISS;h;1;%1/missing\r\n"));
    FakeView view;

    // Findings are not deduplicated across runs: each check appends its own copy.
    CheckModemAssignments(folder.SatApp(), view);
    CheckModemAssignments(folder.SatApp(), view);

    const QString finding = QStringLiteral("?? -> ISS;h;1;%1/missing").arg(folder.dir.path());
    QCOMPARE(view.lists.value(Control::List2), (QStringList{finding, finding}));
}

void ModemAssignmentsTest::checkOfAMissingFileTellsTheUser() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sat_app.ini"));
    FakeView view;

    // A missing file is reported both in Label6 and as a finding, with no message box.
    CheckModemAssignments(path, view);

    QCOMPARE(view.labels.value(Control::Label6), QStringLiteral("no sat_app.ini at ") + path);
    QCOMPARE(view.lists.value(Control::List2),
             QStringList{QStringLiteral("?? -> no sat_app.ini at ") + path});
    QVERIFY(view.messages.isEmpty());
}

void ModemAssignmentsTest::checkOfAFileThatMustNotBeReadTellsTheUser_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("fifo") << QStringLiteral("fifo")
                          << QStringLiteral("is a fifo, not a regular file");
    QTest::newRow("folder") << QStringLiteral("folder")
                            << QStringLiteral("is a folder, not a regular file");
    // The file is the line "ISS;h;1;/missing\r\n" (18 bytes) plus 1 MiB of '#', so 1048594 bytes
    // in all. The expected result holds only "not read" and no program finding, so the size limit
    // is applied before any line is parsed.
    QTest::newRow("over 1 MiB") << QStringLiteral("large")
                                << QStringLiteral("is larger than 1 MiB, the limit for this file");
}

void ModemAssignmentsTest::checkOfAFileThatMustNotBeReadTellsTheUser() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sat_app.ini"));
    if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QStringLiteral("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sat_app.ini")));
    else
        WriteAll(path, "ISS;h;1;/missing\r\n" + QByteArray(1024 * 1024, '#'));
    FakeView view;

    ::alarm(10); // a check that blocks on the fifo ends the test program here
    CheckModemAssignments(path, view);
    ::alarm(0);

    const QString told = QStringLiteral("not read: ") + path + QLatin1Char(' ') + reason;
    QCOMPARE(view.labels.value(Control::Label6), told);
    QCOMPARE(view.lists.value(Control::List2), QStringList{QStringLiteral("?? -> ") + told});
    QVERIFY(view.messages.isEmpty());
}

QTEST_GUILESS_MAIN(ModemAssignmentsTest)
#include "ModemAssignmentsTest.moc"
