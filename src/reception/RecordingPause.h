#pragma once

#include "common/Failure.h"

#include <QString>
#include <cstdint>

namespace telmora {

// Why a recording failed, in a few words ("disk full", "disk not ready", "permission
// denied"), from the failure and the errno of the write.
QString RecordingFailureReason(FailureKind kind, int errorNumber);

// What the reception handler does after one recording's append.
struct RecordingPauseStep {
    bool showMessage = false; // show FailureMessage(kind) in a box (the first failure only)
    QString status;           // when not empty: the new status text to show and print
};

// Decides what the user is told while the capture file's disk refuses recordings. The
// first failure pauses recording and is told in the status; when it is one of the two
// kinds that have a box ("Disk Not Ready", "File Already Open"), its box is shown. While
// the failures go on, no further box appears (a box per chunk at 20 chunks a second is a
// storm) and the status says recording is paused. Every chunk is still tried, so the first
// append that succeeds again ends the pause by itself. It is asked only while a capture
// file is open.
class RecordingPause {
public:
    // result and errorNumber: the outcome of CaptureFile::Append and its LastErrorNumber.
    RecordingPauseStep AfterAppend(FailureKind result, int errorNumber = 0);

    bool IsPaused() const { return paused_; }
    // While paused, the status text ("not recording: disk full - recording paused"); empty
    // otherwise. For a status line that is rewritten periodically.
    const QString& StatusText() const { return pausedText_; }
    // Chunks not recorded since the pause began, the one that began it included.
    std::int64_t MissedRecordings() const { return missed_; }

private:
    bool paused_ = false;
    std::int64_t missed_ = 0;
    QString pausedText_;
};

} // namespace telmora
