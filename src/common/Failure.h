#pragma once

namespace telmora {

// What a failing step of a handler was. Handlers run their steps one by one; a step that
// fails is skipped and the next one runs. Only two kinds are ever shown to the user.
enum class FailureKind {
    None,
    FileNotFound,    // the file or a folder on its path does not exist
    FileAlreadyOpen, // "File Already Open"
    DiskNotReady,    // "Disk Not Ready"
    Other,           // skipped silently
};

// Classifies an errno value of a failed file operation:
//   ENOENT, ENOTDIR                              -> FileNotFound
//   EBUSY, ETXTBSY                               -> FileAlreadyOpen (the file is held elsewhere)
//   EIO, ENOSPC, EDQUOT, EROFS, ENODEV, ENXIO,
//   ENOMEDIUM, EREMOTEIO, ESTALE                 -> DiskNotReady (the medium cannot take the I/O)
//   anything else (EACCES, EISDIR, EINVAL, ...)  -> Other
FailureKind FailureFromErrno(int errorNumber);

// The message box text of a failure that is reported, or nullptr for one that is not.
const char* FailureMessage(FailureKind kind);

} // namespace telmora
