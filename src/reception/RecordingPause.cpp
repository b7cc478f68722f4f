/*
 * Words recording failures and tracks a pause across appends: the first failure pauses and yields
 * a status text, later failures only count missed chunks, and the next success ends the pause with
 * a resumed text.
 */
#include "reception/RecordingPause.h"

#include <cerrno>
#include <cstring>

namespace telmora {

namespace {

QString PausedText(FailureKind kind, int errorNumber) {
    return QStringLiteral("not recording: %1 - recording paused")
        .arg(RecordingFailureReason(kind, errorNumber));
}

QString ResumedText(std::int64_t missed) {
    return QStringLiteral("recording resumed; %1 %2 not recorded")
        .arg(missed)
        .arg(missed == 1 ? QStringLiteral("chunk") : QStringLiteral("chunks"));
}

} // namespace

QString RecordingFailureReason(FailureKind kind, int errorNumber) {
    // The error number is tested before the kind, so a full disk reads "disk full" whatever kind
    // was reported.
    if (errorNumber == ENOSPC || errorNumber == EDQUOT) return QStringLiteral("disk full");
    if (errorNumber == EFBIG) return QStringLiteral("file too large");
    if (kind == FailureKind::FileAlreadyOpen) return QStringLiteral("file already open");
    if (kind == FailureKind::DiskNotReady) return QStringLiteral("disk not ready");
    if (errorNumber != 0) return QString::fromLocal8Bit(std::strerror(errorNumber)).toLower();
    return QStringLiteral("write failed");
}

RecordingPauseStep RecordingPause::AfterAppend(FailureKind result, int errorNumber) {
    RecordingPauseStep step;
    if (result == FailureKind::None) {
        if (!paused_) return step;
        // Example: three failures in a row followed by a success give "recording resumed; 3 chunks
        // not recorded".
        step.status = ResumedText(missed_);
        paused_ = false;
        missed_ = 0;
        pausedText_.clear();
        return step;
    }
    if (paused_) {
        ++missed_;
        return step;
    }
    // Every failure pauses and is told in the status; only the two kinds that have a box
    // show one.
    paused_ = true;
    // Set to 1, not 0, because the chunk that failed here is the first one missed.
    missed_ = 1;
    pausedText_ = PausedText(result, errorNumber);
    step.showMessage = FailureMessage(result) != nullptr;
    step.status = pausedText_;
    return step;
}

} // namespace telmora
