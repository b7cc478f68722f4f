/*
 * Turns the argument words into StationOptions in one left-to-right pass. Value options accept
 * "--name=value" or "--name value", plain flags are looked up in a table of member pointers, and
 * --version or --help end parsing at once. After --passes, every word except --config-dir is
 * handed on untouched to the pass printer. A bad or unknown word ends parsing with a UsageError
 * that carries the message.
 */
#include "app/CommandLine.h"

namespace telmora {

namespace {

// An option name paired with the bool member of StationOptions it sets, so one loop serves every
// plain flag.
struct Flag {
    const char* name;
    bool StationOptions::*field;
};

constexpr Flag kFlags[] = {
    {"--headless", &StationOptions::headless},  {"--connect", &StationOptions::connect},
    {"--no-filter", &StationOptions::noFilter}, {"--modem", &StationOptions::modem},
    {"--follow", &StationOptions::follow},      {"--no-forward", &StationOptions::noForward},
};

// Options of --passes that take a value; the pass printer reads them itself.
bool PassesOptionTakesValue(const QString& word) {
    return word == QLatin1String("--from") || word == QLatin1String("--days") ||
           word == QLatin1String("--min-el") || word == QLatin1String("--model");
}

// Takes options by value, so the returned copy keeps what was parsed so far together with the
// error.
StationOptions Fail(StationOptions options, const QString& error) {
    options.action = StationOptions::Action::UsageError;
    options.error = error;
    return options;
}

// "--name=value" or "--name value": the value, moving i past it; false when missing.
bool TakeValue(const QStringList& arguments, int& i, const QString& name, QString& value) {
    const QString& word = arguments[i];
    if (word.startsWith(name + QLatin1Char('='))) {
        value = word.mid(name.size() + 1);
        return true;
    }
    if (i + 1 >= arguments.size()) return false;
    value = arguments[++i];
    return true;
}

} // namespace

StationOptions ParseCommandLine(const QStringList& arguments) {
    StationOptions options;
    bool passes = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        // Matches the name exactly or followed by '=', so "--satellites" does not count as
        // "--satellite".
        const auto is = [&word](const char* name) {
            return word == QLatin1String(name) ||
                   word.startsWith(QLatin1String(name) + QLatin1Char('='));
        };
        // Checked before the passes branch, so --config-dir is still taken after --passes.
        if (is("--config-dir")) {
            if (!TakeValue(arguments, i, QStringLiteral("--config-dir"), options.configDir) ||
                options.configDir.isEmpty())
                return Fail(options, QStringLiteral("--config-dir needs a folder"));
            continue;
        }
        if (passes) {
            // Everything else after --passes is the pass printer's own.
            options.actionArguments.append(word);
            // The value word is copied along with its option, so "--days 3" reaches the pass
            // printer as a pair. When the value is missing, only the option is handed on.
            if (PassesOptionTakesValue(word) && i + 1 < arguments.size())
                options.actionArguments.append(arguments[++i]);
            continue;
        }
        // Returning here means words after --version or --help are never checked.
        if (word == QLatin1String("--version")) {
            options.action = StationOptions::Action::Version;
            return options;
        }
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            options.action = StationOptions::Action::Help;
            return options;
        }
        if (word == QLatin1String("--passes")) {
            options.action = StationOptions::Action::Passes;
            passes = true;
            continue;
        }
        // Before --passes, the last action word seen sets the action. After --passes,
        // --update-elements is just another word handed on.
        if (word == QLatin1String("--update-elements")) {
            options.action = StationOptions::Action::UpdateElements;
            continue;
        }
        if (is("--telemetry")) {
            // "--telemetry=" with an empty value fails too, since the empty string is not in the
            // list.
            if (!TakeValue(arguments, i, QStringLiteral("--telemetry"), options.telemetry) ||
                !QStringList{QStringLiteral("text"), QStringLiteral("json"), QStringLiteral("off")}
                     .contains(options.telemetry))
                return Fail(options, QStringLiteral("--telemetry needs text, json or off"));
            continue;
        }
        if (is("--satellite")) {
            if (!TakeValue(arguments, i, QStringLiteral("--satellite"), options.satellite) ||
                options.satellite.isEmpty())
                return Fail(options, QStringLiteral("--satellite needs a name"));
            continue;
        }
        bool known = false;
        // known is set only on an exact match, so "--connect=1" is unknown.
        for (const Flag& flag : kFlags) {
            if (word != QLatin1String(flag.name)) continue;
            options.*flag.field = true;
            known = true;
        }
        // Any word not handled above fails here, including a bare name before --passes.
        if (!known) return Fail(options, QStringLiteral("unknown option: %1").arg(word));
    }
    return options;
}

// Headless runs, and every action other than Run (a usage error included), need no display.
bool NeedsNoDisplay(const StationOptions& options) {
    return options.headless || options.action != StationOptions::Action::Run;
}

QString UsageText() {
    return QStringLiteral(
        "Usage: telmora [options]\n"
        "Receives satellite telemetry from a KISS TCP server, shows and records it.\n"
        "\n"
        "Station:\n"
        "  --headless            run without a window (no display needed); events on stdout\n"
        "  --connect             connect to the KISS server at start (\"TCP client\")\n"
        "  --no-filter           record also while the satellite is below the horizon\n"
        "  --modem               start the satellite's modem program (sat_app.ini)\n"
        "  --satellite NAME      the satellite chosen at start instead of the first\n"
        "  --follow              switch to the FOLLOW satellites of conf.ini for their passes\n"
        "  --no-forward          forward no frame to the telemetry servers in this run\n"
        "  --telemetry text|json|off\n"
        "                        headless: one line per decoded telemetry frame (text)\n"
        "  --config-dir DIR      the folder of conf.ini and sat_app.ini\n"
        "\n"
        "Actions:\n"
        "  --passes [NAME] [--from \"YYYY-MM-DD hh:mm:ss\"] [--days N] [--min-el DEG] [--csv]\n"
        "           [--model sgp4|plan13]\n"
        "                        print the coming passes (UTC) and end\n"
        "  --update-elements     download, merge and write the element file, and end\n"
        "  --version             print the version and end\n"
        "  --help                print this text and end\n"
        "\n"
        "Without --config-dir, conf.ini is looked for in the program's folder, then in\n"
        "$XDG_CONFIG_HOME/telmora (~/.config/telmora).\n");
}

} // namespace telmora
