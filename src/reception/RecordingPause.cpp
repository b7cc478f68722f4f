#include "reception/RecordingPause.h"

#include <cerrno>

namespace telmora {

namespace {

QString PausedText(FailureKind kind, int errorNumber) {
    const bool full = errorNumber == ENOSPC || errorNumber == EDQUOT;
    const QString why = full                                   ? QStringLiteral("disk full")
                        : kind == FailureKind::FileAlreadyOpen ? QStringLiteral("file already open")
                                                               : QStringLiteral("disk not ready");
    return QStringLiteral("not recording: %1, recording paused").arg(why);
}

QString ResumedText(std::int64_t missed) {
    return QStringLiteral("recording resumed; %1 %2 not recorded")
        .arg(missed)
        .arg(missed == 1 ? QStringLiteral("chunk") : QStringLiteral("chunks"));
}

} // namespace

RecordingPauseStep RecordingPause::AfterAppend(FailureKind result, int errorNumber) {
    RecordingPauseStep step;
    if (result == FailureKind::None) {
        if (!paused_) return step;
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
    if (FailureMessage(result) == nullptr) return step;
    paused_ = true;
    missed_ = 1;
    pausedText_ = PausedText(result, errorNumber);
    step.showMessage = true;
    step.status = pausedText_;
    return step;
}

} // namespace telmora
