#pragma once

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

namespace telmora::testing {

// Reads a capture file back on its own terms, without the writer's code: recordings are
// found by their 30-byte timestamp records (C0 09, "yyyy-MM-dd HH:mm:ss.zzz UTC", C0);
// each chunk runs up to the next record.
struct Recording {
    QByteArray timestamp; // the 27 text bytes
    QByteArray chunk;
};

struct CaptureContent {
    QList<Recording> recordings;
    QByteArray leading; // bytes in front of the first record (none in a sound file)
};

inline CaptureContent ReadCaptureFile(const QByteArray& file) {
    static const QRegularExpression record(
        QStringLiteral("\\xC0\\x09(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} UTC)\\xC0"));
    // Latin-1 keeps one character per byte, so positions in the text are file offsets.
    const QString text = QString::fromLatin1(file);
    CaptureContent content;
    qsizetype previousEnd = -1;
    auto it = record.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        if (previousEnd < 0)
            content.leading = file.left(match.capturedStart());
        else
            content.recordings.last().chunk =
                file.mid(previousEnd, match.capturedStart() - previousEnd);
        content.recordings.append({match.captured(1).toLatin1(), {}});
        previousEnd = match.capturedEnd();
    }
    if (previousEnd < 0)
        content.leading = file;
    else
        content.recordings.last().chunk = file.mid(previousEnd);
    return content;
}

} // namespace telmora::testing
