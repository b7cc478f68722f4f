#include "reception/CaptureFolder.h"

#include "reception/CaptureFile.h"

#include <QFile>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace telmora {

namespace {

bool IsUnsafeInComponent(QChar c) {
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control;
}

QString WithoutBlanks(QString text) {
    return text.remove(QLatin1Char(' '));
}

// "root/name"; a root that already ends in "/" gets no second one. An empty root leaves the
// name relative to the working directory rather than putting it at the file system's root.
QString JoinPath(const QString& root, const QString& name) {
    if (root.isEmpty()) return name;
    if (root.endsWith(QLatin1Char('/'))) return root + name;
    return root + QLatin1Char('/') + name;
}

// An open directory, closed on every way out.
class OpenDirectory {
public:
    explicit OpenDirectory(const QString& path) {
        // O_NOFOLLOW: a satellite folder that is a symbolic link may point anywhere, so it
        // is not entered at all.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return;
        dir_ = ::fdopendir(fd);
        if (dir_ == nullptr) ::close(fd);
    }
    ~OpenDirectory() {
        if (dir_ != nullptr) ::closedir(dir_);
    }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    bool IsOpen() const { return dir_ != nullptr; }
    DIR* Stream() const { return dir_; }
    int Fd() const { return ::dirfd(dir_); }

private:
    DIR* dir_ = nullptr;
};

// The names of the regular files of length 0 in the folder, in the order of the listing.
// lstat semantics: a symbolic link is never taken for the file it points to.
std::vector<std::string> EmptyFileNames(const OpenDirectory& folder) {
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(folder.Stream())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat info {};
        if (::fstatat(folder.Fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(info.st_mode) && info.st_size == 0) names.push_back(name);
    }
    return names;
}

// Deletes one empty file unless a station has it open: every open capture file holds a
// shared lock, so the exclusive one is not granted then. The lock is held across the
// unlink; a station that opens the name meanwhile waits for it and then opens it anew.
void RemoveIfUnused(const OpenDirectory& folder, const std::string& name) {
    const int fd = ::openat(folder.Fd(), name.c_str(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
        ::unlinkat(folder.Fd(), name.c_str(), 0);
    ::close(fd); // and with it the lock
}

} // namespace

QString SafePathComponent(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("_");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QString(name.size(), QLatin1Char('_'));
    QString safe = name;
    for (QChar& c : safe) {
        if (IsUnsafeInComponent(c)) c = QLatin1Char('_');
    }
    return safe;
}

QString SatelliteFolder(const QString& captureRoot, const QString& compactName) {
    return JoinPath(captureRoot, SafePathComponent(WithoutBlanks(compactName)));
}

QString CaptureFileName(const QString& compactName, const UtcDateTime& utc) {
    const QString stamp = QString::asprintf("%02d%02d%04d_%02d%02d", utc.day, utc.month, utc.year,
                                            utc.hour, utc.minute);
    return SafePathComponent(WithoutBlanks(compactName).toLower()) + QLatin1Char('_') + stamp +
           QStringLiteral(".kss");
}

QString CapturePathFor(const QString& captureRoot, const QString& compactName,
                       const UtcDateTime& utc) {
    return SatelliteFolder(captureRoot, compactName) + QLatin1Char('/') +
           CaptureFileName(compactName, utc);
}

void CleanupCaptureFolder(const QString& captureRoot, const QString& compactName,
                          CaptureFile& captureFile) {
    // The capture file is the only file the program keeps open between events; the text
    // files (conf.ini, sat_app.ini, the element file) are closed as soon as they are read.
    captureFile.Close();
    if (compactName.isEmpty()) return;

    const OpenDirectory folder(SatelliteFolder(captureRoot, compactName));
    if (!folder.IsOpen()) return;
    // The work list is held in memory; names are deleted relative to the folder that was
    // listed, so no path is resolved a second time.
    for (const std::string& name : EmptyFileNames(folder))
        RemoveIfUnused(folder, name);
}

bool CaptureRootLock::Take(const QString& captureRoot) {
    Release();
    const int fd = ::open(QFile::encodeName(captureRoot).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return true; // no folder, no recording: nothing to share
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return errno != EWOULDBLOCK;
    }
    fd_ = fd;
    return true;
}

void CaptureRootLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace telmora
