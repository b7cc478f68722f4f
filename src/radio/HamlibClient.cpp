/*
 * Drives a rigctld or rotctld line over an asynchronous Qt socket. SetAddress parses host:port and
 * calls Connect. Send queues commands, and WriteNext puts one on the wire at a time. Read gathers
 * the answer lines up to "RPRT n", turns them into a HamlibReply and starts the next command. Fail
 * closes the socket, empties the queue and sets the backoff, and Tick turns elapsed clock time
 * into timeouts and reconnects. The state, the inFlight_ flag and the queue are shared by all of
 * these, so a fault in any path stops the pending work.
 */
#include "radio/HamlibClient.h"

#include "common/UtcClock.h"
#include "orbit/PassFinder.h"

#include <QTcpSocket>
#include <algorithm>

namespace telmora {

namespace {
constexpr double kLongestRetryWaitS = 60;
// A buffer of unterminated answer bytes beyond this size is treated as a fault rather than read
// further.
constexpr int kLongestAnswerBytes = 1 << 20; // \dump_caps is some kB; more is no daemon
} // namespace

QString HamlibStateName(HamlibState state) {
    switch (state) {
    case HamlibState::Off: return QStringLiteral("off");
    case HamlibState::Connecting: return QStringLiteral("connecting");
    case HamlibState::Ready: return QStringLiteral("ready");
    case HamlibState::Fault: return QStringLiteral("fault");
    }
    return {};
}

QString HamlibErrorText(int code) {
    // Hamlib's status codes (rig.h), as its own rigerror() words them.
    static const char* const kTexts[][2] = {
        {"EINVAL", "invalid parameter"},
        {"ECONF", "invalid configuration"},
        {"ENOMEM", "memory shortage"},
        {"ENIMPL", "function not implemented"},
        {"ETIMEOUT", "communication timed out"},
        {"EIO", "IO error"},
        {"EINTERNAL", "internal Hamlib error"},
        {"EPROTO", "protocol error"},
        {"ERJCTED", "command rejected by the rig"},
        {"ETRUNC", "command performed, but argument truncated"},
        {"ENAVAIL", "function not available"},
        {"ENTARGET", "VFO not targetable"},
        {"EBUSERROR", "error talking on the bus"},
        {"EBUSBUSY", "collision on the bus"},
        {"EARG", "invalid argument"},
        {"EVFO", "invalid VFO"},
        {"EDOM", "argument out of domain of function"},
        {"EDEPRECATED", "function deprecated"},
        {"ESECURITY", "security error"},
        {"EPOWER", "rig not powered on"},
        {"ELIMIT", "limit exceeded"},
        {"EACCESS", "access denied"},
    };
    if (code == 0) return QStringLiteral("done");
    // Hamlib codes are negative and counted from -1, so -1 maps to index 0, "invalid parameter
    // (EINVAL)", and -8 maps to index 7, "protocol error (EPROTO)".
    const int index = -code - 1;
    if (index >= 0 && index < static_cast<int>(std::size(kTexts)))
        return QStringLiteral("%1 (%2)").arg(QLatin1String(kTexts[index][1]),
                                            QLatin1String(kTexts[index][0]));
    // Positive codes and codes past the table fall through to here, so -99 gives "error -99".
    return QStringLiteral("error %1").arg(code);
}

QString HamlibReply::Value(const QString& key) const {
    const QString prefix = key + QLatin1Char(':');
    for (const QString& line : lines)
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed();
    return {};
}

HamlibClient::HamlibClient(const Clock& clock, QString name, QObject* parent)
    : QObject(parent), clock_(clock), name_(std::move(name)) {}

HamlibClient::~HamlibClient() {
    if (socket_) {
        // The connections are dropped before abort, so the signals that abort may raise cannot
        // reach Fail while this object is being destroyed.
        socket_->disconnect(this);
        socket_->abort();
        delete socket_;
    }
}

double HamlibClient::Now() const {
    return UnixTimeOf(UtcNowPrecise(clock_));
}

void HamlibClient::SetAddress(const QString& hostPort) {
    address_ = hostPort.trimmed();
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
        // deleteLater is used rather than delete because this can run from a handler that is
        // called inside this socket's own readyRead, through replied.
        socket_->deleteLater();
        socket_ = nullptr;
    }
    queue_.clear();
    inFlight_ = false;
    retryWaitS_ = 1;
    faultTold_ = false;
    lastError_.clear();
    if (address_.isEmpty()) {
        state_ = HamlibState::Off;
        return;
    }
    // The last colon is taken so that "[::1]:4532" splits into "[::1]" and 4532, with the brackets
    // removed below; with colon > 0, neither ":4532" nor an address without a colon yields a port.
    const int colon = address_.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const uint port = colon > 0 ? address_.mid(colon + 1).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        state_ = HamlibState::Fault;
        lastError_ = QStringLiteral("%1 is not host:port").arg(address_);
        faultTold_ = true;
        if (faulted) faulted(lastError_);
        retryAt_ = 1e300; // never: the address cannot change while running
        return;
    }
    host_ = address_.left(colon);
    if (host_.startsWith(QLatin1Char('[')) && host_.endsWith(QLatin1Char(']')))
        host_ = host_.mid(1, host_.size() - 2);
    port_ = static_cast<quint16>(port);
    Connect();
}

void HamlibClient::Connect() {
    socket_ = new QTcpSocket(this);
    connect(socket_, &QTcpSocket::connected, this, [this] {
        state_ = HamlibState::Ready;
        buffer_.clear();
        lines_.clear();
        if (ready) ready();
        // The ready handler may already have queued commands, and this sends the first of them.
        WriteNext();
    });
    connect(socket_, &QTcpSocket::readyRead, this, &HamlibClient::Read);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        Fail(socket_ ? socket_->errorString() : QStringLiteral("connection lost"));
    });
    connect(socket_, &QTcpSocket::disconnected, this,
            [this] { Fail(QStringLiteral("the daemon closed the connection")); });
    state_ = HamlibState::Connecting;
    // Tick measures the connect timeout from this time, using the same answerTimeoutS_ as for
    // answers.
    connectStartedAt_ = Now();
    socket_->connectToHost(host_, port_);
}

void HamlibClient::Fail(const QString& text) {
    // Each fault is handled once, so an error signal and a disconnect for the same loss do not
    // double the backoff or report twice.
    if (state_ == HamlibState::Fault || state_ == HamlibState::Off) return;
    lastError_ = text;
    state_ = HamlibState::Fault;
    queue_.clear();
    inFlight_ = false;
    if (socket_) {
        QTcpSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    retryAt_ = Now() + retryWaitS_;
    // The waits run 1, 2, 4, 8, 16, 32, 60, 60 s, and the next done answer resets the wait to 1 s.
    retryWaitS_ = std::min(retryWaitS_ * 2, kLongestRetryWaitS);
    if (!faultTold_) {
        faultTold_ = true;
        if (faulted) faulted(text);
    }
}

void HamlibClient::Send(const QString& kind, const QString& args) {
    if (state_ != HamlibState::Ready) return;
    auto same = std::find_if(queue_.begin(), queue_.end(),
                             [&](const Command& c) { return c.kind == kind; });
    if (same != queue_.end())
        same->args = args; // the latest target wins, in the older one's place
    else
        queue_.push_back({kind, args});
    WriteNext();
}

void HamlibClient::WriteNext() {
    if (inFlight_ || queue_.empty() || !socket_ || state_ != HamlibState::Ready) return;
    current_ = queue_.front();
    queue_.pop_front();
    // The leading '+' selects the extended protocol, so "F" with "437000000" is written as "+F
    // 437000000\n".
    QByteArray line = "+" + current_.kind.toLatin1();
    if (!current_.args.isEmpty()) line += ' ' + current_.args.toLatin1();
    line += '\n';
    inFlight_ = true;
    sentAt_ = Now();
    lines_.clear();
    ++sent_[current_.kind];
    socket_->write(line);
}

void HamlibClient::Read() {
    if (!socket_) return;
    buffer_ += socket_->readAll();
    // The check runs before any line is split off, so one oversized burst faults even if it holds
    // complete lines.
    if (buffer_.size() > kLongestAnswerBytes) {
        Fail(QStringLiteral("an answer longer than %1 bytes").arg(kLongestAnswerBytes));
        return;
    }
    for (;;) {
        const int end = buffer_.indexOf('\n');
        if (end < 0) return;
        const QString line = QString::fromLatin1(buffer_.left(end)).trimmed();
        buffer_.remove(0, end + 1);
        if (!line.startsWith(QLatin1String("RPRT "))) {
            // Lines outside a command in flight are dropped, and so are their RPRT lines below.
            if (inFlight_) lines_.append(line);
            continue;
        }
        bool ok = false;
        const int code = line.mid(5).trimmed().toInt(&ok);
        if (!inFlight_) continue; // an answer to nothing asked: not ours
        HamlibReply reply;
        reply.kind = current_.kind;
        reply.args = current_.args;
        // A code that does not parse is counted as -8, which Fail reports as a protocol error.
        reply.code = ok ? code : -8;
        if (!lines_.isEmpty()) lines_.removeFirst(); // the echo of the command
        reply.lines = lines_;
        lines_.clear();
        inFlight_ = false;
        if (reply.code < 0) {
            Fail(QStringLiteral("%1 %2: RPRT %3, %4")
                     .arg(reply.kind, reply.args)
                     .arg(reply.code)
                     .arg(HamlibErrorText(reply.code))
                     .replace(QStringLiteral(" :"), QStringLiteral(":")));
            // replied still receives the refused answer, but only after Fail has closed the line,
            // so its handler sees the Fault state.
            if (replied) replied(reply);
            return;
        }
        retryWaitS_ = 1;
        if (faultTold_) {
            faultTold_ = false;
            lastError_.clear();
            if (recovered) recovered();
        }
        if (replied) replied(reply);
        if (!socket_) return; // the answer's handler changed the line
        WriteNext();
    }
}

void HamlibClient::Tick() {
    const double now = Now();
    switch (state_) {
    case HamlibState::Off:
        return;
    case HamlibState::Connecting:
        if (now - connectStartedAt_ > answerTimeoutS_)
            Fail(QStringLiteral("no connection within %1 s").arg(answerTimeoutS_));
        return;
    case HamlibState::Ready:
        if (inFlight_ && now - sentAt_ > answerTimeoutS_)
            Fail(QStringLiteral("no answer to %1 within %2 s")
                     .arg(QString(current_.kind + QLatin1Char(' ') + current_.args).trimmed())
                     .arg(answerTimeoutS_));
        return;
    case HamlibState::Fault:
        // port_ stays 0 when no address ever parsed, so a malformed address never reconnects here.
        if (now >= retryAt_ && port_ != 0) Connect();
        return;
    }
}

} // namespace telmora
