#include "common/TextLines.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

// Closes the descriptor when the read ends, whichever way it ends.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const char* FileKindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a fifo";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

std::string LimitText(std::size_t limitBytes) {
    constexpr std::size_t kKiB = 1024;
    constexpr std::size_t kMiB = kKiB * kKiB;
    if (limitBytes >= kMiB && limitBytes % kMiB == 0)
        return std::to_string(limitBytes / kMiB) + " MiB";
    if (limitBytes >= kKiB && limitBytes % kKiB == 0)
        return std::to_string(limitBytes / kKiB) + " KiB";
    return std::to_string(limitBytes) + " bytes";
}

FailureKind Fail(FailureKind kind, std::string* problem, std::string text) {
    if (problem != nullptr) *problem = std::move(text);
    return kind;
}

FailureKind FailFromErrno(int error, const char* doing, std::string* problem) {
    const FailureKind kind = FailureFromErrno(error);
    if (kind == FailureKind::FileNotFound) return Fail(kind, problem, "does not exist");
    return Fail(kind == FailureKind::None ? FailureKind::Other : kind, problem,
                std::string("cannot be ") + doing + ": " + std::strerror(error));
}

FailureKind TooLarge(std::size_t limitBytes, std::string* problem) {
    return Fail(FailureKind::Other, problem,
                "is larger than " + LimitText(limitBytes) + ", the limit for this file");
}

} // namespace

std::vector<std::string> SplitTextLines(std::string_view content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::size_t size = content.size();
    for (std::size_t i = 0; i < size; ++i) {
        const char c = content[i];
        if (c != '\r' && c != '\n') continue;
        lines.emplace_back(content.substr(start, i - start));
        if (c == '\r' && i + 1 < size && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < size) lines.emplace_back(content.substr(start));
    return lines;
}

FailureKind ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                          std::size_t limitBytes, std::string* problem) {
    lines.clear();
    if (problem != nullptr) problem->clear();
    if (path.empty()) return Fail(FailureKind::FileNotFound, problem, "does not exist");

    // O_NONBLOCK: opening a fifo must not wait for a writer (and a device must not wait
    // for its carrier); the file kind is checked on the open descriptor, so a file swapped
    // for another between a check and the open cannot slip through.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return FailFromErrno(errno, "opened", problem);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return FailFromErrno(errno, "examined", problem);
    if (!S_ISREG(info.st_mode))
        return Fail(FailureKind::Other, problem,
                    std::string("is ") + FileKindName(info.st_mode) + ", not a regular file");
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > limitBytes)
        return TooLarge(limitBytes, problem);

    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            return FailFromErrno(errno, "read", problem);
        }
        // The file may grow while it is read (or report no size at all, as /proc files
        // do): the limit holds for what is read, not for what fstat said.
        if (static_cast<std::size_t>(got) > limitBytes - content.size())
            return TooLarge(limitBytes, problem);
        content.append(buffer, static_cast<std::size_t>(got));
    }
    lines = SplitTextLines(content);
    return FailureKind::None;
}

std::string_view TrimBlanks(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

} // namespace telmora
