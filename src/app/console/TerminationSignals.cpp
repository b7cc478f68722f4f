#include "app/console/TerminationSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace telmora {

namespace {

int gPipe[2] = {-1, -1};
volatile std::sig_atomic_t gSignalsSeen = 0;

extern "C" void OnTerminationSignal(int signal) {
    if (gSignalsSeen++ > 0) _exit(128 + signal); // a second signal: end at once
    const unsigned char byte = static_cast<unsigned char>(signal);
    const ssize_t ignored = ::write(gPipe[1], &byte, 1);
    (void)ignored;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onTerminate, QObject* parent)
    : QObject(parent), onTerminate_(std::move(onTerminate)) {
    if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(gPipe[0], &byte, 1) != 1) return;
        if (onTerminate_) onTerminate_(byte);
    });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // A closed terminal or a service manager's hang-up: the same shutdown steps.
    sigaction(SIGHUP, &action, nullptr);
    // A reader of our output that goes away ends the printing (EPIPE), not the station.
    // Modem programs are started with default signal handling, so they do not inherit this.
    std::signal(SIGPIPE, SIG_IGN);
}

TerminationSignals::~TerminationSignals() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
}

} // namespace telmora
