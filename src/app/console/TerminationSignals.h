#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace telmora {

// SIGTERM, SIGINT and SIGHUP for the headless station: the first one runs onTerminate on the event
// loop (the shutdown steps); a second one that arrives before the program has ended ends it
// at once. The signal handler only writes a byte into a pipe that the event loop watches.
// SIGPIPE is ignored meanwhile: a write to a reader that has gone fails instead.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void(int signal)> onTerminate,
                                QObject* parent = nullptr);
    ~TerminationSignals() override;
    bool Installed() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace telmora
