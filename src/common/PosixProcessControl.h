#pragma once

#include "common/ProcessControl.h"

namespace telmora {

// Starts programs with fork/exec (no shell) and ends only its own still-running children.
class PosixProcessControl final : public ProcessControl {
public:
    std::int64_t Start(const QString& programPath) override;
    void End(std::int64_t pid) override;
};

} // namespace telmora
