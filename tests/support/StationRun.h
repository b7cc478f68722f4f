#pragma once

// The station program run as a user runs it on a station folder, with no display, and what
// a test feeds it and reads from it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <functional>
#include <sys/types.h>

namespace telmora::testing {

// An AX.25 UI frame in KISS framing: QQ1AAA-7 to CQ (unless told other calls) with text as
// its info field.
inline QByteArray KissUiFrame(const QByteArray& text, const QByteArray& to = "CQ",
                              const QByteArray& from = "QQ1AAA", int fromSsid = 7) {
    QByteArray ax25;
    const auto address = [&ax25](const QByteArray& call, int ssid, bool last) {
        const QByteArray padded = call.leftJustified(6, ' ');
        for (char c : padded)
            ax25 += static_cast<char>(c << 1);
        ax25 += static_cast<char>(0x60 | (ssid << 1) | (last ? 1 : 0));
    };
    address(to, 0, false);
    address(from, fromSsid, true);
    ax25 += '\x03';
    ax25 += '\xF0';
    ax25 += text;
    return QByteArray("\xC0\x00", 2) + ax25 + '\xC0';
}

// The environment of a machine without a display: the program must not need one.
inline QProcessEnvironment EnvironmentWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

// The program run with no display. Its output is collected from its pipes (Out, Err), unless
// the test sends it elsewhere through Process() before Start. A run still going at the end is
// killed.
class StationRun {
public:
    StationRun() = default;
    StationRun(const QString& program, const QStringList& arguments) { Start(program, arguments); }
    ~StationRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kEndMs);
        }
    }
    StationRun(const StationRun&) = delete;
    StationRun& operator=(const StationRun&) = delete;

    // beforeExec runs in the child between fork and exec (to set up its file descriptors).
    void Start(const QString& program, const QStringList& arguments,
               const std::function<void()>& beforeExec = {}) {
        process_.setProcessEnvironment(EnvironmentWithoutDisplay());
        if (beforeExec) process_.setChildProcessModifier(beforeExec);
        process_.start(program, arguments);
    }

    QProcess& Process() { return process_; }
    // All the output so far, read from the pipes as it came.
    const QByteArray& Out() {
        out_ += process_.readAllStandardOutput();
        return out_;
    }
    const QByteArray& Err() {
        err_ += process_.readAllStandardError();
        return err_;
    }
    bool Finished() const { return process_.state() == QProcess::NotRunning; }
    // Sends sig (SIGTERM: as a service manager ends it); true when it ended within the bound.
    // What it printed up to its end is read.
    bool Stop(int sig = SIGTERM) {
        ::kill(static_cast<pid_t>(process_.processId()), sig);
        const bool ended = process_.waitForFinished(kEndMs);
        Out();
        Err();
        return ended;
    }

private:
    static constexpr int kEndMs = 20000;
    QProcess process_;
    QByteArray out_, err_;
};

} // namespace telmora::testing
