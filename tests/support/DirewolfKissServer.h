#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

namespace telmora::testing {

// Debian's direwolf as a real KISS TCP server: it decodes 1200-baud AFSK audio written to
// its standard input and serves the frames on 127.0.0.1. Audio comes from direwolf's own
// generator (gen_packets) from frames in monitor form. The program is ended by its own pid
// when the fixture goes, whatever way the test leaves.
class DirewolfKissServer : public QObject {
    Q_OBJECT
public:
    // Both direwolf and gen_packets are installed.
    static bool Available();
    // The samples (16-bit mono, 44.1 kHz) of the frames given one per line in monitor form
    // ("SRC>DST,DIGI:info", <0xNN> for a byte), made in folder; empty on failure.
    static QByteArray Audio(const QString& folder, const QByteArray& monitorLines);

    explicit DirewolfKissServer(QString folder, QObject* parent = nullptr);
    ~DirewolfKissServer() override;

    // Starts direwolf on a free port and waits until it accepts KISS clients.
    bool Start(int timeoutMs);
    quint16 Port() const { return port_; }
    // Everything direwolf has printed so far (its monitor lines among it).
    const QByteArray& Log() const { return log_; }
    // How many clients direwolf has told it attached.
    int ClientsAttached() const;

    void Play(const QByteArray& samples) { process_.write(samples); }
    // Ends the audio: direwolf decodes what it has and ends.
    bool EndAudio(int timeoutMs);

private:
    QString folder_;
    QProcess process_;
    QByteArray log_;
    quint16 port_ = 0;
};

} // namespace telmora::testing
