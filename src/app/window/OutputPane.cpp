#include "app/window/OutputPane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace telmora {

OutputPane::OutputPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(false);
    // While the view shows the end of the pane it follows the newest entry. Wrapped lines
    // are laid out after an insert, so the range grows later: follow the range as well.
    QScrollBar* bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (follow_) bar->setValue(maximum);
    });
    refresh_.setSingleShot(true);
    refresh_.setInterval(RefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &OutputPane::Flush);
}

void OutputPane::Append(const QString& text, const QColor& colour) {
    QString lines = text;
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    pendingChars_ += lines.size();
    if (!pending_.empty() && pending_.back().colour == colour) {
        pending_.back().text += lines;
    } else {
        pending_.push_back({lines, colour});
    }
    if (!refresh_.isActive()) refresh_.start();
}

void OutputPane::Clear() {
    pending_.clear();
    pendingChars_ = 0;
    refresh_.stop();
    clear();
}

bool OutputPane::ShowsItsEnd() const {
    // The line at the bottom of the view is one of the last two (the last one is the empty
    // line after the newest entry's line end).
    const QPoint bottomLeft(0, viewport()->height() - 1);
    return cursorForPosition(bottomLeft).blockNumber() >= document()->blockCount() - 2;
}

void OutputPane::Flush() {
    refresh_.stop();
    if (pending_.empty()) return;
    // A user who scrolled up to read an older entry keeps the view; at the end it follows.
    follow_ = ShowsItsEnd();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    QTextCharFormat format;
    for (const Run& run : pending_) {
        format.setForeground(run.colour);
        cursor.insertText(run.text, format);
    }
    cursor.endEditBlock();
    pending_.clear();
    pendingChars_ = 0;
    Trim();
    if (follow_) verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void OutputPane::Trim() {
    // The oldest lines go in batches: removing one line per insert (as a block limit does)
    // costs a pass over the whole document every time.
    QTextDocument* doc = document();
    const int excess = doc->blockCount() - LineLimit;
    if (excess < TrimBatch) return;
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::Start);
    cursor.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

} // namespace telmora
