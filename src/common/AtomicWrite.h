#pragma once

#include <string>
#include <string_view>

namespace telmora {

// Replaces the content of the file at path so that a reader sees either the old content or
// the new one, never a mix, even across a crash: the new content goes to a hidden temporary
// file in the same folder, is flushed to disk (fsync) and renamed over the file. A symbolic
// link is followed, so the file it names is replaced and the link stays. The file keeps its
// permission bits; a new file gets 0666 less the umask. On failure the old file is untouched,
// the temporary file is removed, and the errno of the failing call is returned; 0 on success.
int WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace telmora
