// The capture reader on a large capture: telmora-kss run as a process on a capture of
// 1 GB (or the MB given as the first argument), made in a temporary folder here. For each
// command: MB of capture per second and the peak resident memory of the process, which
// should not grow with the file.
#include "reception/CaptureFileFormat.h"
#include "support/Ax25Frames.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace telmora;
using namespace telmora::testing;

namespace {

const char* const kProgram = TELMORA_BINARY_DIR "/bin/telmora-kss";

struct Run {
    bool ok = false;
    double seconds = 0;
    long peakKib = 0;
};

// Runs telmora-kss with args; its stdout goes to /dev/null, or into a pipe whose reading end
// comes back in outFd (and then serve runs before the wait).
Run RunKss(const std::vector<std::string>& args, int* outFd = nullptr,
           const std::function<void(int)>& serve = {}) {
    std::vector<char*> argv{const_cast<char*>(kProgram)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipeFds[2] = {-1, -1};
    if (outFd != nullptr && ::pipe(pipeFds) == 0) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    Run run;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (pipeFds[1] >= 0) ::close(pipeFds[1]);
    if (spawned != 0) return run;
    if (serve) serve(pipeFds[0]);
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    if (pipeFds[0] >= 0) ::close(pipeFds[0]);
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.peakKib = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Reads "listening on 127.0.0.1 port P" from fd, connects and takes what is served, up to
// expected bytes, then closes (which ends the server).
qint64 TakeReplay(int fd, qint64 expected) {
    std::string line;
    char c = 0;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    const int port = std::atoi(line.substr(line.rfind(' ') + 1).c_str());
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    qint64 total = 0;
    if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::vector<char> buffer(1 << 20);
        while (total < expected) {
            const ssize_t n = ::recv(sock, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            total += n;
        }
    }
    ::close(sock);
    return total;
}

} // namespace

int main(int argc, char** argv) {
    const qint64 megabytes = argc > 1 ? std::atoll(argv[1]) : 1000;
    QTemporaryDir dir(QStringLiteral("./capture-reader-bench-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("big.kss"));
    const QByteArray frame = KissWrap(Ax25UiFrame(
        Ax25AddressField("CQ", 0) + Ax25AddressField("N0CALL", 7, true), QByteArray(240, 'p')));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    qint64 ms = 1605357296789LL, chunkBytes = 0;
    QByteArray block;
    while (file.size() + block.size() < megabytes * 1000000) {
        block += TextTimeRecord(ms) + frame;
        ms += 100;
        chunkBytes += frame.size();
        if (block.size() >= 1 << 20) file.write(std::exchange(block, {}));
    }
    file.write(block);
    file.close();
    const double fileMb = QFileInfo(path).size() / 1e6;
    std::printf("capture: %.0f MB, %lld frames of %lld bytes\n", fileMb,
                static_cast<long long>(chunkBytes / frame.size()),
                static_cast<long long>(frame.size()));

    const std::string capture = path.toStdString();
    const std::string out = dir.filePath(QStringLiteral("out")).toStdString();
    const auto report = [&](const char* what, const Run& run) {
        std::printf("%-16s %s %8.1f MB/s  peak RSS %6.1f MB\n", what, run.ok ? "ok    " : "FAILED",
                    fileMb / run.seconds, run.peakKib / 1024.0);
    };
    report("info", RunKss({"info", capture}));
    report("dump", RunKss({"dump", capture}));
    report("export pcap", RunKss({"export", "--to", "pcap", capture, "-o", out, "--force"}));
    report("export gr-kiss", RunKss({"export", "--to", "gr-kiss", capture, "-o", out, "--force"}));
    QFile::remove(QString::fromStdString(out));
    int pipeEnd = -1;
    qint64 served = 0;
    const Run replay = RunKss({"replay", capture, "--port", "0", "--speed", "0"}, &pipeEnd,
                              [&](int fd) { served = TakeReplay(fd, chunkBytes); });
    report("replay", replay);
    if (served != chunkBytes)
        std::printf("replay served %lld of %lld bytes\n", static_cast<long long>(served),
                    static_cast<long long>(chunkBytes));
    return 0;
}
