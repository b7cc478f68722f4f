#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>

class QTcpSocket;

namespace telmora {

class Clock;

// Where a line to a Hamlib daemon stands.
enum class HamlibState {
    Off,        // no address: nothing is controlled
    Connecting, // a connection is being made (or the next try is waited for after a fault)
    Ready,      // connected; commands go out
    Fault,      // the daemon went away, refused a command or did not answer: retried later
};
QString HamlibStateName(HamlibState state); // "off", "connecting", "ready", "fault"

// The text of a Hamlib status code: "RPRT -1" is "invalid parameter (EINVAL)".
QString HamlibErrorText(int code);

// One answer of the daemon in the extended protocol: the command's echo line, its
// "Key: value" lines and the closing "RPRT n".
struct HamlibReply {
    QString kind;   // the command sent: "F", "f", "M", "P", "p", "\\dump_caps", ...
    QString args;   // its arguments as sent
    int code = 0;   // n of "RPRT n": 0 done, negative refused
    QStringList lines; // the lines between the echo and RPRT
    QString Value(const QString& key) const; // "Frequency" of "Frequency: 437000000"
};

// A line to rigctld or rotctld over TCP in the extended protocol ('+' before each command,
// every answer closed by "RPRT n"). One command is in flight at a time; a command queued
// while an older one of the same kind waits replaces it, so a slow daemon gets the latest
// target and never a backlog. A command with no answer within the answer time, a refusal
// and a lost connection are faults: the line is closed and made again after a wait that
// grows 1, 2, 4 ... 60 s on the clock given. Nothing here ever waits: the socket is
// asynchronous and the clock is read on Tick.
class HamlibClient : public QObject {
    Q_OBJECT
public:
    HamlibClient(const Clock& clock, QString name, QObject* parent = nullptr);
    ~HamlibClient() override;

    // host:port of the daemon; empty turns the line off. A malformed address is a fault.
    void SetAddress(const QString& hostPort);
    QString Address() const { return address_; }

    // Queues a command (kind "F", args "437000000"); a waiting one of the same kind is
    // replaced. Ignored unless Ready.
    void Send(const QString& kind, const QString& args = {});
    // Timeouts and reconnects, on the clock; call once a second (or more often).
    void Tick();

    HamlibState State() const { return state_; }
    QString LastError() const { return lastError_; }
    // Commands written to the daemon, by kind, since the start.
    const QMap<QString, int>& SentCounts() const { return sent_; }
    int Sent(const QString& kind) const { return sent_.value(kind); }
    bool Idle() const { return !inFlight_ && queue_.empty(); }
    double AnswerTimeoutS() const { return answerTimeoutS_; }
    void SetAnswerTimeoutS(double seconds) { answerTimeoutS_ = seconds; }
    // Seconds until the next try after a fault.
    double RetryWaitS() const { return retryWaitS_; }

    // Each answer, done or refused.
    std::function<void(const HamlibReply&)> replied;
    // The line became ready (the first time or again after a fault).
    std::function<void()> ready;
    // A fault, with its text; once per fault, not per retry.
    std::function<void(const QString& text)> faulted;
    // The first answer done after a fault that was told.
    std::function<void()> recovered;

private:
    struct Command {
        QString kind, args;
    };
    double Now() const;
    void Connect();
    void Fail(const QString& text);
    void WriteNext();
    void Read();

    const Clock& clock_;
    QString name_;
    QString address_, host_;
    quint16 port_ = 0;
    QTcpSocket* socket_ = nullptr;
    HamlibState state_ = HamlibState::Off;
    QString lastError_;
    bool faultTold_ = false;
    std::deque<Command> queue_;
    bool inFlight_ = false;
    Command current_;
    double sentAt_ = 0;
    double connectStartedAt_ = 0;
    double retryAt_ = 0;
    double retryWaitS_ = 1;
    double answerTimeoutS_ = 5;
    QByteArray buffer_;
    QStringList lines_;
    QMap<QString, int> sent_;
};

} // namespace telmora
