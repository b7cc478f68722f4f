// The output pane alone (a shown QPlainTextEdit on the offscreen platform, 400 px wide):
// cost per entry of coloured inserts at the end while only the last 20,000 lines are kept,
// with Qt's own block limit against dropping old lines in batches of our own.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdio>

namespace {

// Lines kept in the pane; the own trimming drops old lines only once 2000 or more are over, so the
// pane swings between 20,000 and about 22,000 lines.
constexpr int kKeepLines = 20000;
constexpr int kBatchLines = 2000;

enum class Trim { QtBlockLimit, QtBlockLimitNoWrap, OwnBatches };

// The pieces of a full entry of a 64-byte chunk.
QStringList EntryPieces(int number) {
    // Each entry ends ten lines: one each for the timestamp and number, four hex rows and a blank,
    // one for the text and two for the stars, so 20,000 lines hold about 2,000 entries.
    const QString row = QStringLiteral("0000: C0 00 82 A0 88 AE 62 6A E0 AE 84 64 9E A6 B4 61 \n");
    return {QStringLiteral("2026-12-13 01:40:00.123\n"),
            QStringLiteral("Packet number %1\n").arg(number),
            row + row + row + row + QStringLiteral("\n"),
            QString(64, QLatin1Char('x')) + QLatin1Char('\n'),
            QString(58, QLatin1Char('*')) + QStringLiteral("\n\n")};
}

void Append(QPlainTextEdit& pane, const QString& text, const QColor& colour, Trim trim) {
    QTextCharFormat format;
    format.setForeground(colour);
    QTextCursor cursor(pane.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    if (trim != Trim::OwnBatches) return;
    // With 22,001 lines the excess is 2,001: the selection runs from the start over 2,001 blocks
    // and their removal leaves exactly 20,000.
    const int excess = pane.document()->blockCount() - kKeepLines;
    if (excess < kBatchLines) return;
    QTextCursor front(pane.document());
    front.movePosition(QTextCursor::Start);
    front.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, excess);
    front.removeSelectedText();
}

void Run(Trim trim, const char* name, int entries) {
    QPlainTextEdit pane;
    pane.setReadOnly(true);
    pane.setUndoRedoEnabled(false);
    pane.setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
    // The not-wrapped run has the same limit, so comparing it with the first shows what wrapping
    // at 400 px costs.
    pane.setLineWrapMode(trim == Trim::QtBlockLimitNoWrap ? QPlainTextEdit::NoWrap
                                                          : QPlainTextEdit::WidgetWidth);
    // With a maximum block count Qt itself removes the oldest blocks as new ones pass the limit.
    if (trim != Trim::OwnBatches) pane.setMaximumBlockCount(kKeepLines);
    pane.resize(400, 320);
    pane.show();
    // Lets the first layout finish before timing starts.
    QCoreApplication::processEvents();
    // One colour per piece, in the order EntryPieces returns them.
    const QColor colours[] = {Qt::black, Qt::black, Qt::black, Qt::darkCyan, Qt::lightGray};
    QElapsedTimer timer;
    double firstMs = 0;
    timer.start();
    for (int i = 1; i <= entries; ++i) {
        // From here lastMs covers only the final 1000 entries; firstMs is read at entry 1000,
        // timed from the loop's start.
        if (i == entries - 999) timer.restart();
        const QStringList pieces = EntryPieces(i);
        for (int p = 0; p < pieces.size(); ++p)
            Append(pane, pieces[p], colours[p], trim);
        QCoreApplication::processEvents();
        if (i == 1000) firstMs = timer.nsecsElapsed() / 1e6;
    }
    const double lastMs = timer.nsecsElapsed() / 1e6;
    std::printf("%-28s: %.3f ms/entry over entries 1-1000, %.3f ms/entry over %d-%d; %d lines\n",
                name, firstMs / 1000, lastMs / 1000, entries - 999, entries,
                pane.document()->blockCount());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = qEnvironmentVariableIntValue("BENCH_ENTRIES") > 0
                            ? qEnvironmentVariableIntValue("BENCH_ENTRIES")
                            : 10000;
    Run(Trim::QtBlockLimit, "Qt block limit, wrapped", entries);
    Run(Trim::QtBlockLimitNoWrap, "Qt block limit, not wrapped", entries);
    Run(Trim::OwnBatches, "own batches of 2000 lines", entries);
    return 0;
}
