#include "common/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telmora {

namespace {

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

int ReadRegularFile(const std::string& path, std::size_t limit, std::string& content) {
    content.clear();
    // O_NONBLOCK serves the open: a fifo must not hold it up until a writer comes.
    const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.fd < 0) return errno;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return EINVAL;
    if (static_cast<unsigned long long>(info.st_size) > limit) return EFBIG;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got == 0) return 0;
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // The file may have grown since it was looked at.
        if (content.size() + static_cast<std::size_t>(got) > limit) return EFBIG;
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace telmora
