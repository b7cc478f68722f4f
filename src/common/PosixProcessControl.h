#pragma once

#include "common/ProcessControl.h"

#include <set>
#include <sys/types.h>

namespace telmora {

// Starts programs with posix_spawn (the path itself is the program: no shell, no word
// splitting) and ends only its own children that are still running.
//
// A child stays in children_ until it has been reaped here, so its id cannot have been
// reused by an unrelated process while it is in the set: an ended child is a zombie
// until waitpid collects it, and only this class collects it.
class PosixProcessControl final : public ProcessControl {
public:
    PosixProcessControl() = default;
    PosixProcessControl(const PosixProcessControl&) = delete;
    PosixProcessControl& operator=(const PosixProcessControl&) = delete;
    // Reaps the children that have ended; running ones are left running (shutdown ends
    // the modem program on purpose, before this).
    ~PosixProcessControl() override;

    std::int64_t Start(const QString& programPath) override;
    void End(std::int64_t pid) override;

    // True while pid is a child started here that has not ended yet.
    bool IsRunningChild(std::int64_t pid);

private:
    // Collects the children that have ended, so no zombies pile up over many restarts.
    void ReapEnded();
    // Collects pid when it has ended; true when it is gone (or was never ours to wait for).
    static bool HasEnded(pid_t pid);

    std::set<pid_t> children_;
};

} // namespace telmora
