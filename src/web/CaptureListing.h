#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <vector>

namespace telmora {

// One capture file the page may offer: "<satellite folder>/<file>.kss" below the capture root.
struct CaptureEntry {
    QString name; // relative to the capture root, always "folder/file.kss"
    qint64 bytes = 0;
    qint64 modifiedUtcMs = 0;
};

// The capture files below root, newest first, at most limit of them: the regular .kss files
// in the folders directly below root. Symbolic links (to folders or files) are not followed
// and not listed.
std::vector<CaptureEntry> ListCaptures(const QString& root, int limit = 1000);

// Opens one file of the listing for reading, looked up by the name the listing gave; -1 when
// the name is not in a fresh listing or the file is no longer a regular file there (a
// symbolic link put in its place is not followed). The caller closes the descriptor.
int OpenListedCapture(const QString& root, const QString& name, qint64* bytes = nullptr);

// The frames of a capture file as a pcap file; false (with a reason) when it is no capture.
bool CaptureAsPcap(const QByteArray& capture, QByteArray& pcap, QString& error);

} // namespace telmora
