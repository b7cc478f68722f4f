#include "catalogue/ModemRestart.h"

#include "common/MainView.h"
#include "common/ParseLeadingNumber.h"
#include "common/ProcessControl.h"
#include "common/TextLines.h"
#include "common/Windows1252.h"
#include "config/ModemAssignments.h"
#include "config/StationConfig.h"
#include "reception/Connection.h"
#include "reception/TcpSocket.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <limits>
#include <optional>

namespace telmora {

namespace {

using Field = ModemAssignmentFields;

// The old modem program needs time to let go of the sound card and its port, and the
// new one to open them, before the next step; pending ticks and chunks run meanwhile.
constexpr int kPauseYields = 10000;

void Pause(MainView& view, int minimumMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < kPauseYields; ++i)
        view.YieldToEventLoop();
    const qint64 remainingMs = minimumMs - elapsed.elapsed();
    if (remainingMs <= 0) return;
    // The rest of the pause waits for events instead of spinning through them.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(remainingMs), &loop, &QEventLoop::quit);
    loop.exec();
}

// The fields of the first line whose name is the chosen satellite, or no value when no
// line names it. An empty line, or a file without any line, ends the search as a failure:
// such a line has no name to compare.
FailureKind FindAssignment(const std::vector<std::string>& lines, const QString& chosen,
                           std::optional<std::vector<std::string_view>>& match) {
    if (lines.empty()) return FailureKind::Other;
    for (const std::string& line : lines) {
        std::vector<std::string_view> fields = SplitAssignmentFields(line);
        if (fields.empty()) return FailureKind::Other;
        if (AssignmentName(fields[Field::Name]) == chosen) {
            match = std::move(fields);
            return FailureKind::None;
        }
    }
    return FailureKind::None;
}

// The port shown on the status line: the leading number, rounded half to even.
std::optional<int> DisplayedPort(std::string_view field) {
    const double port = RoundHalfEven(ParseLeadingNumber(field));
    if (!(port >= std::numeric_limits<int>::min() && port <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(port);
}

FailureKind RestartWith(const std::vector<std::string_view>& fields, StationConfig& config,
                        std::int64_t& modemProcessId, MainView& view, TcpSocket& socket,
                        ProcessControl& processes, int minimumPauseMs) {
    socket.Close();
    Pause(view, minimumPauseMs);
    EndModemProcess(processes, modemProcessId);
    Pause(view, minimumPauseMs);

    if (fields.size() < Field::Count) return FailureKind::Other;
    const QString program = AssignmentProgramPath(fields[Field::Program]);
    const std::int64_t pid = processes.Start(program);
    if (pid == 0) return FailureKind::Other;
    modemProcessId = pid;
    view.YieldToEventLoop();

    // Host and port are only shown: the socket keeps the conf.ini server.
    config.TCP_SERVER = FromWindows1252(fields[Field::Host]);
    const std::optional<int> port = DisplayedPort(fields[Field::Port]);
    if (!port) return FailureKind::Other;
    config.TCP_PORT = *port;
    view.SetLabelText(Control::Label5, program);
    Pause(view, minimumPauseMs);

    ConnectToServer(socket);
    return FailureKind::None;
}

} // namespace

FailureKind RestartModem(const QString& satAppPath, StationConfig& config,
                         std::int64_t& modemProcessId, MainView& view, TcpSocket& socket,
                         ProcessControl& processes, int minimumPauseMs) {
    std::vector<std::string> lines;
    const FailureKind readFailure = ReadTextLines(QFile::encodeName(satAppPath).toStdString(),
                                                  lines, kModemAssignmentFileLimitBytes);
    if (readFailure != FailureKind::None) return readFailure;

    std::optional<std::vector<std::string_view>> match;
    const FailureKind searchFailure = FindAssignment(lines, view.SelectedText(), match);
    if (searchFailure != FailureKind::None) return searchFailure;

    if (!match) {
        // No program for this satellite: the one started before keeps running.
        socket.Close();
        config.TCP_SERVER.clear();
        config.TCP_PORT = 0;
        return FailureKind::None;
    }
    return RestartWith(*match, config, modemProcessId, view, socket, processes, minimumPauseMs);
}

} // namespace telmora
