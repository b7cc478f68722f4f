/*
 * Replaces a file's content in one step. WriteFileAtomically asks CheckWriteTarget whether the
 * path may be replaced and resolves links to the real file. It then creates an exclusive hidden
 * temporary beside that file, copies the old permission bits, writes, syncs, closes and renames
 * the temporary over the target, and finally syncs the folder. A failure before the rename removes
 * the temporary and returns its errno.
 */
#include "common/AtomicWrite.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

// The file that is really written: the target of a symbolic link, or path itself.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    // realpath fails while the file does not exist yet, so a new file is created at the path as
    // given.
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
    return path;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new hidden file beside target; returns its descriptor or -1 (errno set).
int CreateTemporary(const std::string& target, std::string& temporaryPath) {
    const auto slash = target.rfind('/');
    // The folder keeps its trailing slash: "a/b.txt" gives names like "a/.b.txt.123456.tmp".
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryPath = folder + "." + name + "." + std::to_string(random() % 1000000) + ".tmp";
        // O_EXCL makes a taken name fail with EEXIST, which only draws another random name; any
        // other failure returns at once, and 100 taken names give -1 with errno still EEXIST.
        const int fd = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        // A short write leaves the rest for the next turn; EINTR retries.
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

} // namespace

int CheckWriteTarget(const std::string& path) {
    if (path.empty()) return ENOENT;
    struct stat info {};
    // A missing path is allowed as a new file; lstat sees a link itself, so stat then follows it
    // to learn what it names.
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
    if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? kWriteTargetDanglingLink : errno;
    if (S_ISREG(info.st_mode)) return 0;
    return S_ISDIR(info.st_mode) ? EISDIR : kWriteTargetNotRegular;
}

std::string WriteErrorText(int error) {
    switch (error) {
    case kWriteTargetNotRegular:
        return "not a regular file (a device, fifo or socket is never replaced)";
    case kWriteTargetDanglingLink:
        return "a symbolic link to a missing file (never followed to create it)";
    default:
        return std::strerror(error);
    }
}

int WriteFileAtomically(const std::string& path, std::string_view content) {
    if (path.empty()) return ENOENT;
    if (const int refused = CheckWriteTarget(path); refused != 0) return refused;
    const std::string target = ResolvedPath(path);
    std::string temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0) return errno;

    int error = 0;
    struct stat old {};
    // With 07777 the permission, set-id and sticky bits carry over; for a new file stat fails and
    // the temporary keeps 0666 less the umask.
    if (::stat(target.c_str(), &old) == 0 && ::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
    if (error == 0) error = WriteAll(fd, content);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // close runs even after an earlier error, so the descriptor never leaks; its error counts only
    // when nothing failed before.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // The rename itself lasts only once the folder's entry is on disk.
    const int folder = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return 0;
}

} // namespace telmora
