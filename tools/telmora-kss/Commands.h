#pragma once

#include "reception/CaptureFileFormat.h"

#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

// telmora-kss: capture files read, converted and served from the command line.
namespace telmora::kss {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;     // a file could not be read or written, or is damaged
constexpr int kUsageError = 2; // the command line itself is wrong

// Where the commands write: stdout for results, stderr for messages.
struct Output {
    QTextStream& out;
    QTextStream& err;

    // "telmora-kss: <text>" on stderr.
    void Error(const QString& text);
    // A usage error: the message, a hint at --help, and kUsageError.
    int Usage(const QString& text);
};

QString UsageText();

// A command's arguments: its options (by name, "--port" or "-o") and the rest in order.
struct Arguments {
    QStringList files;
    QHash<QString, QString> values;
    QSet<QString> flags;

    QString Value(const QString& name, const QString& fallback = {}) const {
        return values.value(name, fallback);
    }
};

// Splits args by the options that take a value ("--port P" or "--port=P") and those that
// do not. "--" ends the options. An unknown option or a missing value: false and why.
bool ParseArguments(const QStringList& args, const QStringList& valueOptions,
                    const QStringList& flagOptions, Arguments& parsed, QString& error);

int Dump(const QStringList& args, Output& io);
int Info(const QStringList& args, Output& io);
int Export(const QStringList& args, Output& io);
int Import(const QStringList& args, Output& io);
int Replay(const QStringList& args, Output& io);
int Decode(const QStringList& args, Output& io);

// Opens a capture file to be read piece by piece and checks that it begins as a capture;
// on failure says why on stderr, naming the file.
bool OpenCapture(const QString& path, CaptureFileScanner& file, Output& io);

// What a capture is read for, piece by piece, in bounded memory: each recording as its time
// record comes (its chunk empty), then its chunk in one or more pieces.
struct CaptureVisitor {
    std::function<void(const CaptureRecording& head)> recording;
    std::function<void(QByteArrayView bytes)> bytes;
};
// Reads a capture file through; false when it cannot be read or is no capture (told on
// stderr). tail says how it ends.
bool ScanCapture(const QString& path, const CaptureVisitor& visitor, CaptureTail& tail, Output& io);
// The same, feeding the pieces through a frame walk.
bool WalkCapture(const QString& path, const CaptureWalker& walker, CaptureTail& tail, Output& io);

// What the damaged tail of a file that has one is ("a time record cut short at ..."), and
// the message that says so.
QString TornTailDetail(const CaptureTail& tail);
QString TornTailText(const CaptureTail& tail);

// "  0000  c0 00 82 ...  |printable|" rows, one per 16 bytes.
QString HexRows(QByteArrayView bytes);

// Output written as it is made: open (refusing to replace an existing file unless overwrite
// is set), write to file, commit (a temporary file renamed into place).
bool OpenOutput(const QString& path, bool overwrite, QSaveFile& file, Output& io);
bool CommitOutput(const QString& path, QSaveFile& file, Output& io);

} // namespace telmora::kss
