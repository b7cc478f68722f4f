/*
 * Wraps the direwolf and gen_packets programs for tests. Audio pipes monitor-form lines into
 * gen_packets, reads back the WAV file it made and keeps only the raw samples. A server object
 * writes a config file, starts direwolf reading 16-bit mono 44.1 kHz samples from standard input,
 * and collects all its output in log_. Start, Play and ClientsAttached read or wait on that log.
 * Start comes first, then Play feeds samples, and EndAudio closes the input so direwolf finishes.
 */
#include "DirewolfKissServer.h"

#include "FreePort.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

namespace telmora::testing {

namespace {

QString Direwolf() {
    return QStandardPaths::findExecutable(QStringLiteral("direwolf"));
}
QString GenPackets() {
    return QStandardPaths::findExecutable(QStringLiteral("gen_packets"));
}

// The samples of a 16-bit mono WAV file, without its header.
QByteArray WavSamples(const QByteArray& wav) {
    // The search starts at 12 to skip the RIFF header. The 8 covers the "data" tag and its 32-bit
    // little-endian size. mid clips a size that runs past the file's end.
    const qsizetype tag = wav.indexOf("data", 12);
    if (tag < 0 || tag + 8 > wav.size()) return {};
    const quint32 size = qFromLittleEndian<quint32>(wav.constData() + tag + 4);
    return wav.mid(tag + 8, size);
}

} // namespace

bool DirewolfKissServer::Available() {
    return !Direwolf().isEmpty() && !GenPackets().isEmpty();
}

QByteArray DirewolfKissServer::Audio(const QString& folder, const QByteArray& monitorLines) {
    // The file name comes from a hash of the lines, so the same input writes to the same file
    // again.
    const QString wav = QDir(folder).filePath(QStringLiteral("frames-%1.wav").arg(qHash(monitorLines)));
    QProcess gen;
    gen.start(GenPackets(), {QStringLiteral("-o"), wav, QStringLiteral("-")});
    if (!gen.waitForStarted(10000)) return {};
    gen.write(monitorLines);
    // Closing the input lets gen_packets see the end of the frames and exit.
    gen.closeWriteChannel();
    if (!gen.waitForFinished(30000) || gen.exitCode() != 0) return {};
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return WavSamples(file.readAll());
}

DirewolfKissServer::DirewolfKissServer(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    process_.setWorkingDirectory(folder_);
    // Merged channels put direwolf's error messages into log_ as well. The slot runs only when an
    // event loop is turning, which is why Start waits with qWaitFor.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    connect(&process_, &QProcess::readyRead, this, [this] { log_ += process_.readAll(); });
}

DirewolfKissServer::~DirewolfKissServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool DirewolfKissServer::Start(int timeoutMs) {
    // The probe that found the port has already closed, so direwolf can bind the port itself.
    port_ = FreeTcpPortForDirewolf();
    if (port_ == 0) return false;
    const QString conf = QDir(folder_).filePath(QStringLiteral("direwolf.conf"));
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QStringLiteral("ADEVICE stdin null\nARATE 44100\nCHANNEL 0\nMODEM 1200\n"
                              "KISSPORT %1\nAGWPORT 0\n")
                   .arg(port_)
                   .toLatin1());
    file.close();
    // The rate, channel count and sample width given here match the samples Audio returns.
    process_.start(Direwolf(), {QStringLiteral("-c"), conf, QStringLiteral("-t"),
                                QStringLiteral("0"), QStringLiteral("-r"), QStringLiteral("44100"),
                                QStringLiteral("-n"), QStringLiteral("1"), QStringLiteral("-b"),
                                QStringLiteral("16"), QStringLiteral("-")});
    if (!process_.waitForStarted(timeoutMs)) return false;
    // qWaitFor spins the event loop, so the readyRead slot can keep filling log_ while this waits
    // for the ready line.
    return QTest::qWaitFor([this] { return log_.contains("Ready to accept KISS TCP client"); },
                           timeoutMs);
}

int DirewolfKissServer::ClientsAttached() const {
    // Counts every attach line printed so far, including clients that have since left.
    return static_cast<int>(log_.count("Attached to KISS TCP client"));
}

bool DirewolfKissServer::EndAudio(int timeoutMs) {
    // True only if direwolf exits within timeoutMs after its input ends.
    process_.closeWriteChannel();
    return process_.waitForFinished(timeoutMs);
}

} // namespace telmora::testing
