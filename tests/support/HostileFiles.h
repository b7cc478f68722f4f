#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace telmora::testing {

// Makes a node of the given kind at path, a file system entry that is not a regular file:
// "fifo", "device" (a character device with the numbers of the null device, made here, so
// that the machine's own /dev is never touched; needs root), "socket" or "folder". False
// when it cannot be made (the caller skips).
inline bool MakeSpecialNode(const QString& kind, const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) return ::mkfifo(native.constData(), 0644) == 0;
    if (kind == QLatin1String("device"))
        return ::geteuid() == 0 && ::mknod(native.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    if (kind == QLatin1String("folder")) return ::mkdir(native.constData(), 0755) == 0;
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (native.size() >= static_cast<qsizetype>(sizeof address.sun_path)) {
            ::close(fd);
            return false;
        }
        std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
        const bool made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return made;
    }
    return false;
}

// What is at path, not following a link: "fifo", "device 1:3", "socket", "folder",
// "link", "file N" (N bytes) or "missing".
inline QString NodeKind(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("missing");
    if (S_ISFIFO(info.st_mode)) return QStringLiteral("fifo");
    if (S_ISCHR(info.st_mode))
        return QStringLiteral("device %1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
    if (S_ISSOCK(info.st_mode)) return QStringLiteral("socket");
    if (S_ISDIR(info.st_mode)) return QStringLiteral("folder");
    if (S_ISLNK(info.st_mode)) return QStringLiteral("link");
    return QStringLiteral("file %1").arg(info.st_size);
}

inline QString SurvivingKind(const QString& kind) {
    return kind == QLatin1String("device") ? QStringLiteral("device 1:3") : kind;
}

} // namespace telmora::testing
