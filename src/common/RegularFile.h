#pragma once

#include <cstddef>
#include <string>

namespace telmora {

// Reads the whole of a regular file of at most limit bytes into content. Returns 0, or the
// errno: EINVAL when the path is no regular file (a fifo put in its place is never waited
// on), EFBIG when the file holds more than limit bytes.
int ReadRegularFile(const std::string& path, std::size_t limit, std::string& content);

} // namespace telmora
