/*
 * Writes the headless station's lines to a file descriptor without letting a slow reader hold the
 * event loop. The constructor picks the mode from fstat. Sockets and pipes are written
 * non-blocking, with a write notifier that calls Flush when the reader makes room; anything else
 * is written blocking at once. Write appends to pending_, of which the first sent_ bytes are
 * already out, and Flush pushes out what the reader takes now. Once a write fails for good,
 * closed_ is set and later Write and Flush calls do nothing.
 */
#include "app/console/ConsoleOutput.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

ConsoleOutput::ConsoleOutput(int fd, qsizetype limitBytes, QObject* parent)
    : QObject(parent), fd_(fd), limit_(limitBytes) {
    struct stat st {};
    // When fstat fails, the mode stays Blocking and no notifier is made.
    if (::fstat(fd, &st) != 0) return;
    if (S_ISSOCK(st.st_mode)) {
        // send() with MSG_DONTWAIT leaves the socket's own flags alone.
        mode_ = Mode::Socket;
    } else if (S_ISFIFO(st.st_mode)) {
        // A description of our own, made non-blocking, so that whoever shares the pipe's
        // writing end (the shell, a script around us) keeps blocking writes.
        const QByteArray path = "/proc/self/fd/" + QByteArray::number(fd);
        // Opening /proc/self/fd/N gives a new open file description, so the O_NONBLOCK set here
        // does not touch the one shared with other writers.
        ownFd_ = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (ownFd_ >= 0) {
            fd_ = ownFd_;
        } else {
            // Without that path, the shared description itself is made non-blocking; if that fails
            // too, the pipe is written blocking.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
        }
        mode_ = Mode::Pipe;
    }
    if (mode_ == Mode::Blocking) return;
    // The notifier stays off until bytes are left waiting; a writable pipe would otherwise wake
    // the loop over and over.
    writable_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writable_->setEnabled(false);
    connect(writable_, &QSocketNotifier::activated, this, &ConsoleOutput::Flush);
}

ConsoleOutput::~ConsoleOutput() {
    // One last try without waiting before our own descriptor is closed; what the reader does not
    // take now is lost.
    Flush();
    if (ownFd_ >= 0) ::close(ownFd_);
}

void ConsoleOutput::Write(const QByteArray& lines) {
    if (closed_ || lines.isEmpty()) return;
    if (mode_ == Mode::Blocking) {
        WriteBlocking(lines);
        return;
    }
    // Flushing first frees the room the reader has taken since the last write, so the limit is
    // checked against what really waits.
    Flush();
    if (closed_) return;
    // Example: with the 1 MiB limit (1,048,576 bytes), 1,048,000 bytes waiting and a 1,000-byte
    // write, the write's newlines are counted as dropped and none of its bytes are kept.
    if (Waiting() + lines.size() > limit_) {
        const qint64 count = lines.count('\n');
        notPrinted_ += count;
        notPrintedTotal_ += count;
        return;
    }
    // The dropped-lines note goes just before the first lines that fit again, and the note itself
    // is not checked against the limit.
    if (notPrinted_ > 0) {
        pending_ += QByteArray::number(notPrinted_) +
                    (notPrinted_ == 1 ? " line not printed\n" : " lines not printed\n");
        notPrinted_ = 0;
    }
    pending_ += lines;
    Flush();
}

void ConsoleOutput::Flush() {
    if (mode_ == Mode::Blocking || closed_) return;
    while (Waiting() > 0) {
        const qint64 written = WriteSome(pending_.constData() + sent_, Waiting());
        if (written < 0) {
            closed_ = true;
            pending_.clear();
            sent_ = 0;
            writable_->setEnabled(false);
            return;
        }
        // 0 means the reader takes nothing now; the rest waits for the notifier.
        if (written == 0) break;
        sent_ += written;
    }
    if (Waiting() == 0) {
        pending_.clear();
        sent_ = 0;
    } else if (sent_ > pending_.size() / 2) {
        pending_.remove(0, sent_);
        sent_ = 0;
    }
    writable_->setEnabled(Waiting() > 0);
}

qint64 ConsoleOutput::WriteSome(const char* data, qint64 size) {
    for (;;) {
        const ssize_t written =
            mode_ == Mode::Socket
                ? ::send(fd_, data, static_cast<size_t>(size), MSG_DONTWAIT | MSG_NOSIGNAL)
                : ::write(fd_, data, static_cast<size_t>(size));
        if (written >= 0) return written;
        if (errno == EINTR) continue;
        // EAGAIN counts as 0, so Flush keeps the bytes for a later notifier call.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        return -1; // EPIPE and the like: nobody reads any more
    }
}

void ConsoleOutput::WriteBlocking(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd_, data, static_cast<size_t>(left));
        // An interrupted write is retried; any other failure, or a write of 0 bytes, ends all
        // further output.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            closed_ = true;
            return;
        }
        data += written;
        left -= written;
    }
}

} // namespace telmora
