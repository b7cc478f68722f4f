#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace telmora {

class EventLines;
struct EventLine;

// The window "Log": every event line of the station, stamped with its UTC time, newest at
// the bottom, in full and selectable. It keeps the last LineLimit lines.
class LogWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int LineLimit = 5000;

    explicit LogWindow(QWidget* owner = nullptr);
    ~LogWindow() override;

    // Shows the lines told so far and every line told from now on.
    void Follow(EventLines& events);
    void ShowAndRaise();

    QPlainTextEdit* Text() const { return text_; }
    // "2026-12-13 10:11:12.345 UTC  connection ..."
    static QString LineText(const EventLine& line);

private:
    void Add(const EventLine& line);

    QPlainTextEdit* text_ = nullptr;
    EventLines* events_ = nullptr;
    int listener_ = 0;
};

} // namespace telmora
