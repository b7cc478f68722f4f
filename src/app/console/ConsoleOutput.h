#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace telmora {

// The headless station's output, which never holds the event loop. A terminal or a regular
// file is written at once, as before. A pipe or a socket (a journal, `| less`, `| grep`) is
// written without blocking: what the reader has not taken yet waits in a bounded buffer that
// is written as the reader makes room; when the buffer is full, further lines are dropped,
// counted and told ("N lines not printed") once there is room again. A reader that goes away
// ends the printing, nothing else.
class ConsoleOutput : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kDefaultLimitBytes = 1024 * 1024;

    explicit ConsoleOutput(int fd, qsizetype limitBytes = kDefaultLimitBytes,
                           QObject* parent = nullptr);
    ~ConsoleOutput() override;

    // Whole lines, each ending in '\n'.
    void Write(const QByteArray& lines);
    // Writes what is waiting as far as the reader takes it now, without waiting.
    void Flush();

    bool NonBlocking() const { return mode_ != Mode::Blocking; }
    bool Closed() const { return closed_; }
    qint64 LinesNotPrinted() const { return notPrintedTotal_; }
    qsizetype Waiting() const { return pending_.size() - sent_; }

private:
    enum class Mode { Blocking, Pipe, Socket };
    // Bytes written, 0 when the reader takes nothing now, -1 when it has gone.
    qint64 WriteSome(const char* data, qint64 size);
    void WriteBlocking(const QByteArray& bytes);

    int fd_;
    int ownFd_ = -1; // our own non-blocking description of a pipe
    Mode mode_ = Mode::Blocking;
    qsizetype limit_;
    QByteArray pending_;
    qsizetype sent_ = 0; // of pending_
    qint64 notPrinted_ = 0;
    qint64 notPrintedTotal_ = 0;
    bool closed_ = false;
    QSocketNotifier* writable_ = nullptr;
};

} // namespace telmora
