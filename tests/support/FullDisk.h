#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

namespace telmora::testing {

// A write(2) for CaptureFile::SetWriteCallForTesting that fails like a full disk.
inline ssize_t FullDiskWrite(int, const void*, std::size_t) {
    errno = ENOSPC;
    return -1;
}

} // namespace telmora::testing
