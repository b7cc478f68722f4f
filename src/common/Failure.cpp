/*
 * Maps errno values of file operations onto failure kinds. Message text is given only for the two
 * kinds shown to the user.
 */
#include "common/Failure.h"

#include <cerrno>

namespace telmora {

FailureKind FailureFromErrno(int errorNumber) {
    switch (errorNumber) {
    case 0:
        return FailureKind::None;
    case ENOENT:
    case ENOTDIR:
        return FailureKind::FileNotFound;
    case EBUSY:
    case ETXTBSY:
        return FailureKind::FileAlreadyOpen;
    case EIO:
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM:
    case EREMOTEIO:
    case ESTALE:
        return FailureKind::DiskNotReady;
    default:
        return FailureKind::Other;
    }
}

const char* FailureMessage(FailureKind kind) {
    switch (kind) {
    case FailureKind::FileAlreadyOpen:
        return "File Already Open";
    case FailureKind::DiskNotReady:
        return "Disk Not Ready";
    default:
        // None, FileNotFound and Other have no text, so ReportFailure shows no box for them.
        return nullptr;
    }
}

} // namespace telmora
