#pragma once

#include <string>
#include <string_view>

namespace telmora {

// Refusals of WriteFileAtomically and CheckWriteTarget beside the errno values. They lie
// outside the range of errno values; WriteErrorText words them.
inline constexpr int kWriteTargetNotRegular = 0x10001; // a device, fifo or socket
inline constexpr int kWriteTargetDanglingLink = 0x10002; // a symbolic link to nothing

// Whether path may be replaced by a write: 0 when it does not exist or is a regular file,
// directly or through symbolic links; EISDIR for a folder, kWriteTargetNotRegular for a
// device, fifo or socket, kWriteTargetDanglingLink for a link whose target is missing, and
// the errno of a failed look-up otherwise. Nothing is opened, so a device or fifo feels
// nothing of the look.
int CheckWriteTarget(const std::string& path);

// The text of an error of a write: the errno text, or what a refusal above means.
std::string WriteErrorText(int error);

// Replaces the content of the file at path so that a reader sees either the old content or
// the new one, never a mix, even across a crash: the new content goes to a hidden temporary
// file in the same folder, is flushed to disk (fsync) and renamed over the file. A symbolic
// link is followed, so the file it names is replaced and the link stays. Only a regular file
// is ever replaced: a target refused by CheckWriteTarget is left alone and its refusal
// returned. The file keeps its permission bits; a new file gets 0666 less the umask. On
// failure the old file is untouched, the temporary file is removed, and the errno of the
// failing call (or the refusal) is returned; 0 on success.
int WriteFileAtomically(const std::string& path, std::string_view content);

} // namespace telmora
