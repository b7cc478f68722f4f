#include "common/TextLines.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace telmora;

Q_DECLARE_METATYPE(std::vector<std::string>)

class TextLinesTest : public QObject {
    Q_OBJECT
private slots:
    void splits_data();
    void splits();
    void readsFiles();
    void reportsMissingFile();
};

void TextLinesTest::splits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty file gives no line") << QByteArray() << QStringList{};
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("LF alone") << QByteArray("a\nb\n") << QStringList{"a", "b"};
    QTest::newRow("CR alone") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("last line without end") << QByteArray("a\r\nb") << QStringList{"a", "b"};
    QTest::newRow("one line end is one empty line") << QByteArray("\r\n") << QStringList{""};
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
    std::vector<std::string> lines{"stale"};
    QCOMPARE(ReadTextLines(QFile::encodeName(dir.filePath("none")).toStdString(), lines),
             FailureKind::FileNotFound);
    QVERIFY(lines.empty());
    QCOMPARE(ReadTextLines("", lines), FailureKind::FileNotFound);
    // A folder is not a text file; it is skipped without being reported.
    QCOMPARE(ReadTextLines(QFile::encodeName(dir.path()).toStdString(), lines), FailureKind::Other);
}

QTEST_APPLESS_MAIN(TextLinesTest)
#include "TextLinesTest.moc"
