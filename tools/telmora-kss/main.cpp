// telmora-kss: the capture-file tools. Needs no display.

#include "Commands.h"

#include <QCoreApplication>
#include <cstdio>

using namespace telmora::kss;

namespace {
// Each command's run gets the arguments after its name and returns the exit status.
struct Command {
    const char* name;
    int (*run)(const QStringList& args, Output& io);
};

// The table is searched in order by exact name.
constexpr Command kCommands[] = {
    {"dump", Dump}, {"info", Info}, {"export", Export}, {"import", Import}, {"replay", Replay},
    {"decode", Decode},
};
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    Output io{out, err};

    // The program name is dropped, so args.front() is the command.
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return io.Usage(QStringLiteral("no command given"));
    const QString& command = args.front();
    // Help and version are matched before the command table.
    if (command == QLatin1String("--help") || command == QLatin1String("-h")) {
        out << UsageText();
        return kOk;
    }
    if (command == QLatin1String("--version")) {
        out << "telmora-kss (Telmora) " TELMORA_VERSION "\n";
        return kOk;
    }
    for (const Command& c : kCommands)
        if (command == QLatin1String(c.name)) {
            const int status = c.run(args.mid(1), io);
            // Output is flushed before main returns the command's status.
            out.flush();
            return status;
        }
    // Anything that matches no table entry is a usage error naming it.
    return io.Usage(QStringLiteral("unknown command '%1'").arg(command));
}
