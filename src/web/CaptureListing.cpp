/*
 * Lists the .kss capture files one folder below a capture root, opens one of them by its listed
 * name, and converts a capture's contents to pcap. OpenListedCapture takes a fresh listing and
 * accepts only a name found in it. It then opens the folder and the file without following links
 * and checks that the result is a regular file. CaptureAsPcap parses the capture and emits a pcap
 * header followed by one record per frame the walker reports.
 */
#include "web/CaptureListing.h"

#include "reception/CaptureFileFormat.h"
#include "reception/PcapWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

std::vector<CaptureEntry> ListCaptures(const QString& root, int limit) {
    std::vector<CaptureEntry> entries;
    if (root.isEmpty()) return entries;
    const QFileInfo rootInfo(root);
    if (!rootInfo.isDir()) return entries;
    const QDir rootDir(root);
    // Links are excluded by the filter and again by isSymLink, so neither a linked folder nor a
    // linked file enters the listing.
    for (const QFileInfo& folder :
         rootDir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (folder.isSymLink()) continue;
        const QDir dir(folder.filePath());
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.kss")},
                                                       QDir::Files | QDir::NoSymLinks)) {
            if (file.isSymLink() || !file.isFile()) continue;
            entries.push_back({folder.fileName() + QLatin1Char('/') + file.fileName(), file.size(),
                               file.lastModified().toMSecsSinceEpoch()});
        }
    }
    // Newest first; equal times are ordered by name, so the order does not depend on directory
    // order.
    std::sort(entries.begin(), entries.end(), [](const CaptureEntry& a, const CaptureEntry& b) {
        return a.modifiedUtcMs != b.modifiedUtcMs ? a.modifiedUtcMs > b.modifiedUtcMs
                                                  : a.name < b.name;
    });
    // After sorting, only the newest limit entries remain.
    if (static_cast<int>(entries.size()) > limit) entries.resize(static_cast<std::size_t>(limit));
    return entries;
}

int OpenListedCapture(const QString& root, const QString& name, qint64* bytes) {
    // The large limit lets any existing capture be found, not only the first 1000 that
    // ListCaptures returns by default.
    const std::vector<CaptureEntry> listed = ListCaptures(root, 1 << 20);
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const CaptureEntry& e) { return e.name == name; });
    if (found == listed.end()) return -1;
    // A listed name is built as folder, slash, file name, and a file name holds no slash, so slash
    // is found here.
    const int slash = name.indexOf(QLatin1Char('/'));
    const QByteArray folder = QFile::encodeName(root + QLatin1Char('/') + name.left(slash));
    const QByteArray file = QFile::encodeName(name.mid(slash + 1));
    // Neither the folder nor the file may be a link by now.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0) return -1;
    const int fd =
        ::openat(dirFd, file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(dirFd);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (bytes) *bytes = info.st_size;
    return fd;
}

bool CaptureAsPcap(const QByteArray& capture, QByteArray& pcap, QString& error) {
    CaptureContents contents;
    if (!ParseCapture(capture, contents, error)) return false;
    pcap = PcapFileHeader();
    CaptureWalker walker;
    walker.frame = [&pcap](qint64 utcMs, KissFrame&& frame) { pcap += PcapRecord(utcMs, frame); };
    // Data outside frames is ignored; only frames become pcap records.
    walker.outside = [](qint64, const QString&, QByteArrayView) {};
    WalkFrames(contents, walker);
    return true;
}

} // namespace telmora
