/*
 * Tests SplitTextLines and ReadTextLines. Splitting treats CR LF, a lone LF or a lone CR each as
 * one line end and keeps empty and blank lines. A final line end adds no empty line after it.
 * ReadTextLines fills a vector and returns a FailureKind, taking an optional byte limit and an
 * optional problem text. On failure the vector is expected to be empty and the text to name the
 * reason. The refusal rows use the shared dir_, because their _data function must create the fifo,
 * the link loop and the large file before the rows run.
 */
#include "common/TextLines.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using namespace telmora;

Q_DECLARE_METATYPE(std::vector<std::string>)

class TextLinesTest : public QObject {
    Q_OBJECT
private slots:
    void splits_data();
    void splits();
    void readsFiles();
    void reportsMissingFile();
    void refusesWhatItMustNotRead_data();
    void refusesWhatItMustNotRead();
    void readsUpToTheLimit_data();
    void readsUpToTheLimit();

private:
    // Shared by the _data functions and the test functions, and alive as long as the test object,
    // so paths made while building rows still exist when each row runs. Files persist between
    // rows.
    QTemporaryDir dir_;
};

namespace {
std::string Native(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// True only if the whole array was written. Truncate lets rows reuse the same path.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}
} // namespace

void TextLinesTest::splits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty file gives no line") << QByteArray() << QStringList{};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF alone") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR alone") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    // A single line end gives one empty line, while an empty file gives none.
    QTest::newRow("one line end is one empty line") << QByteArray("\r\n") << QStringList{""};
    // Only CR followed by LF forms a pair. LF followed by CR is two line ends with an empty line
    // between them.
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    QTest::newRow("mixed") << QByteArray("a\r\n\nb\rc\n") << QStringList{"a", "", "b", "c"};
    QTest::newRow("blank lines kept") << QByteArray("  \r\n\t\r\n") << QStringList{"  ", "\t"};
}

void TextLinesTest::splits() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    const auto lines = SplitTextLines(std::string_view(content.constData(), content.size()));
    QStringList actual;
    for (const auto& line : lines)
        actual.append(QString::fromStdString(line));
    QCOMPARE(actual, expected);
}

void TextLinesTest::readsFiles() {
    // NUL bytes and a line of several megabytes come through unchanged.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    // The explicit length 5 keeps the NUL byte, which the C-string constructor would stop at.
    QByteArray content("x\0y\r\n", 5);
    const QByteArray longLine(5 * 1024 * 1024, 'z');
    content += longLine;
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    std::vector<std::string> lines;
    QCOMPARE(ReadTextLines(QFile::encodeName(path).toStdString(), lines), FailureKind::None);
    QCOMPARE(lines.size(), std::size_t(2));
    QCOMPARE(lines[0], std::string("x\0y", 3));
    QCOMPARE(lines[1].size(), std::size_t(longLine.size()));
}

void TextLinesTest::reportsMissingFile() {
    QTemporaryDir dir;
    // Pre-filled so the check below shows that a failed read clears the vector.
    std::vector<std::string> lines{"stale"};
    QCOMPARE(ReadTextLines(QFile::encodeName(dir.filePath("none")).toStdString(), lines),
             FailureKind::FileNotFound);
    QVERIFY(lines.empty());
    // An empty path also counts as not found.
    QCOMPARE(ReadTextLines("", lines), FailureKind::FileNotFound);
    // A folder is not a text file; it is skipped without being reported.
    QCOMPARE(ReadTextLines(QFile::encodeName(dir.path()).toStdString(), lines), FailureKind::Other);
}

// Files that start-up and a satellite change must refuse, each quickly and with a reason:
// nothing may block on a fifo or grow memory on an endless device.
void TextLinesTest::refusesWhatItMustNotRead_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qulonglong>("limitBytes");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("problem");

    QVERIFY(dir_.isValid());
    const QString fifo = dir_.filePath(QStringLiteral("conf.ini"));
    // A fifo with no writer would block a plain open or read, which is why the test arms an alarm.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loopA = dir_.filePath(QStringLiteral("loop-a"));
    const QString loopB = dir_.filePath(QStringLiteral("loop-b"));
    QVERIFY(QFile::link(loopB, loopA));
    // Two links that point at each other, so opening either fails with too many levels of symbolic
    // links.
    QVERIFY(QFile::link(loopA, loopB));
    const QString big = dir_.filePath(QStringLiteral("big-conf.ini"));
    QByteArray twoMiB;
    // The same config line repeated until the file reaches 2 MiB, twice the 1 MiB named in the
    // expected text.
    while (twoMiB.size() < 2 * 1024 * 1024)
        twoMiB += "QTH_LAT=48.1234567890123456789012345678901234567890123456789012\r\n";
    QVERIFY(WriteBytes(big, twoMiB));

    const qulonglong config = kConfigFileLimitBytes;
    const qulonglong elements = kElementFileLimitBytes;
    const int other = static_cast<int>(FailureKind::Other);
    QTest::newRow("fifo without a writer")
        << fifo << config << other << QStringLiteral("is a fifo, not a regular file");
    QTest::newRow("/dev/zero as element file")
        << QStringLiteral("/dev/zero") << elements << other
        << QStringLiteral("is a character device, not a regular file");
    QTest::newRow("folder") << dir_.path() << config << other
                            << QStringLiteral("is a folder, not a regular file");
    QTest::newRow("link loop") << loopA << config << other
                               << QStringLiteral(
                                      "cannot be opened: Too many levels of symbolic links");
    QTest::newRow("2 MiB conf.ini")
        << big << config << other
        << QStringLiteral("is larger than 1 MiB, the limit for this file");
    QTest::newRow("missing file keeps its own kind")
        << dir_.filePath(QStringLiteral("none")) << config
        << static_cast<int>(FailureKind::FileNotFound) << QStringLiteral("does not exist");
    // /proc files report a size of 0: the limit must hold for the bytes read.
    QTest::newRow("file that reports no size")
        << QStringLiteral("/proc/self/status") << qulonglong(16) << other
        << QStringLiteral("is larger than 16 bytes, the limit for "
                          "this file");
}

void TextLinesTest::refusesWhatItMustNotRead() {
    QFETCH(QString, path);
    QFETCH(qulonglong, limitBytes);
    QFETCH(int, expected);
    QFETCH(QString, problem);
    // A read that blocks ends the test program here instead of hanging the suite.
    ::alarm(10);
    std::vector<std::string> lines{"stale"};
    std::string actualProblem = "stale";
    const FailureKind kind = ReadTextLines(Native(path), lines, limitBytes, &actualProblem);
    ::alarm(0);
    QCOMPARE(static_cast<int>(kind), expected);
    QCOMPARE(QString::fromStdString(actualProblem), problem);
    QVERIFY(lines.empty());
}

void TextLinesTest::readsUpToTheLimit_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qulonglong>("limitBytes");
    QTest::addColumn<bool>("read");
    // "a\r\nbcdefgh" is 10 bytes: limits 11 and 10 read it and 9 refuses it, so a file exactly at
    // the limit is accepted.
    QTest::newRow("one byte under") << QByteArray("a\r\nbcdefgh") << qulonglong(11) << true;
    QTest::newRow("exactly the limit") << QByteArray("a\r\nbcdefgh") << qulonglong(10) << true;
    QTest::newRow("one byte over") << QByteArray("a\r\nbcdefgh") << qulonglong(9) << false;
    // An empty file fits a limit of 0.
    QTest::newRow("empty file, no room") << QByteArray() << qulonglong(0) << true;
    QTest::newRow("512 KiB line under 1 MiB")
        << QByteArray(512 * 1024, 'x') << qulonglong(kConfigFileLimitBytes) << true;
}

void TextLinesTest::readsUpToTheLimit() {
    QFETCH(QByteArray, content);
    QFETCH(qulonglong, limitBytes);
    QFETCH(bool, read);
    const QString path = dir_.filePath(QStringLiteral("limit.txt"));
    QVERIFY(WriteBytes(path, content));
    // Reached through a link, as a conf.ini in a shared folder often is.
    const QString link = dir_.filePath(QStringLiteral("limit-link.txt"));
    // A link from the previous row would make QFile::link fail, since it does not overwrite an
    // existing name.
    QFile::remove(link);
    QVERIFY(QFile::link(path, link));

    std::vector<std::string> lines;
    std::string problem = "stale";
    const FailureKind kind = ReadTextLines(Native(link), lines, limitBytes, &problem);
    QCOMPARE(kind, read ? FailureKind::None : FailureKind::Other);
    // On success the problem text is expected to be emptied, replacing "stale".
    QCOMPARE(problem.empty(), read);
    if (read)
        QCOMPARE(lines, SplitTextLines(std::string_view(content.constData(), content.size())));
    else
        QVERIFY(lines.empty());
}

QTEST_APPLESS_MAIN(TextLinesTest)
#include "TextLinesTest.moc"
