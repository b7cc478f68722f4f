/*
 * Shows the station's event lines in a read-only plain-text pane. Follow loads the lines an
 * EventLines already holds, then registers a listener that appends each new one. The listener id
 * is kept so that a later Follow or the destructor can remove it.
 */
#include "app/window/LogWindow.h"

#include "app/window/Look.h"
#include "common/EventLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

namespace telmora {

namespace {
constexpr double kDialogPoints = 8.25;
} // namespace

LogWindow::LogWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("LogWindow"));
    setWindowTitle(QStringLiteral("Log"));
    setFont(look::SansFont(kDialogPoints));
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("LogText"));
    text_->setReadOnly(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Past LineLimit lines, the pane drops the oldest blocks itself.
    text_->setMaximumBlockCount(LineLimit);
    text_->setFont(look::MonoFont(kDialogPoints));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(text_);
    resize(760, 360);
}

LogWindow::~LogWindow() {
    // Unlistening here stops the EventLines from calling Add on a destroyed window.
    if (events_ != nullptr) events_->Unlisten(listener_);
}

void LogWindow::Follow(EventLines& events) {
    if (events_ != nullptr) events_->Unlisten(listener_);
    events_ = &events;
    text_->clear();
    for (const EventLine& line : events.After(0))
        Add(line);
    listener_ = events.Listen([this](const EventLine& line) { Add(line); });
}

QString LogWindow::LineText(const EventLine& line) {
    const UtcDateTime& t = line.time;
    // Every number is zero-padded to a fixed width: month 3 becomes 03, second 4 becomes 04 and
    // millisecond 45 becomes 045. Two spaces then separate the stamp from the text.
    return QStringLiteral("%1-%2-%3 %4:%5:%6.%7 UTC  %8")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'))
        .arg(t.millisecond, 3, 10, QLatin1Char('0'))
        .arg(line.text);
}

void LogWindow::Add(const EventLine& line) {
    // The newest line stays in view unless the user has scrolled up to read.
    QScrollBar* bar = text_->verticalScrollBar();
    // This must be read before appending, since the new line raises the maximum.
    const bool atEnd = bar->value() >= bar->maximum();
    text_->appendPlainText(LineText(line));
    if (atEnd) bar->setValue(bar->maximum());
}

void LogWindow::ShowAndRaise() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace telmora
