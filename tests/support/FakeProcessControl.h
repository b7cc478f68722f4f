#pragma once

#include "common/ProcessControl.h"

#include <QStringList>
#include <vector>

namespace telmora::testing {

// A ProcessControl that starts and ends nothing; it records the calls and hands out a
// settable process id.
class FakeProcessControl : public ProcessControl {
public:
    std::int64_t Start(const QString& programPath) override {
        started.append(programPath);
        return nextPid;
    }
    void End(std::int64_t pid) override { ended.push_back(pid); }

    QStringList started;
    std::vector<std::int64_t> ended;
    std::int64_t nextPid = 4242; // 0 means "could not be started"
};

// A ProcessControl for stations that run no modem program: nothing is started or ended.
class IdleProcessControl : public ProcessControl {
public:
    std::int64_t Start(const QString&) override { return 0; }
    void End(std::int64_t) override {}
};

} // namespace telmora::testing
