#include "common/PosixProcessControl.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace telmora {

namespace {

// What the child gets besides its path: the standard output and error of this program
// (a modem program logs there), no standard input (it must not compete for the
// terminal), none of our other descriptors (the KISS socket, capture file), default
// signal handling and an empty signal mask.
class SpawnSetup {
public:
    SpawnSetup() {
        ok_ = posix_spawn_file_actions_init(&actions_) == 0 &&
              posix_spawnattr_init(&attributes_) == 0;
        if (!ok_) return;
        ok_ = posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0) == 0 &&
              posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0 && SetSignals();
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Ok() const { return ok_; }
    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    bool SetSignals() {
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
               posix_spawnattr_setflags(&attributes_,
                                        POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }

    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

} // namespace

PosixProcessControl::~PosixProcessControl() {
    ReapEnded();
}

std::int64_t PosixProcessControl::Start(const QString& programPath) {
    ReapEnded();
    if (programPath.isEmpty()) return 0;
    const QByteArray path = QFile::encodeName(programPath);
    if (path.contains('\0')) return 0;

    SpawnSetup setup;
    if (!setup.Ok()) return 0;
    char* const argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    // posix_spawn, not posix_spawnp: the text is a path, never looked up in PATH. glibc
    // reports a failed exec here, so a path that names no program gives 0.
    if (posix_spawn(&pid, path.constData(), setup.Actions(), setup.Attributes(), argv, environ) !=
        0)
        return 0;
    children_.insert(pid);
    return pid;
}

void PosixProcessControl::End(std::int64_t pid) {
    if (!IsRunningChild(pid)) return;
    // SIGTERM lets the modem program release its audio device and port. The child stays
    // in children_ until reaped, so its id cannot be reused before we know it has ended.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
}

bool PosixProcessControl::IsRunningChild(std::int64_t pid) {
    ReapEnded();
    return pid > 0 && children_.count(static_cast<pid_t>(pid)) != 0;
}

void PosixProcessControl::ReapEnded() {
    for (auto it = children_.begin(); it != children_.end();) {
        if (HasEnded(*it))
            it = children_.erase(it);
        else
            ++it;
    }
}

bool PosixProcessControl::HasEnded(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return true;
        if (got == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: someone set SIGCHLD to be ignored, so the kernel reaped it; it is gone.
        return true;
    }
}

} // namespace telmora
