/*
 * Runs the element update to the end for the command line. ElementUpdate is started, and a local
 * QEventLoop runs until the Finished signal hands over the summary. The summary lines go to out.
 * If the summary does not count as succeeded, each failed URL, a failed transmitter download, a
 * transmitter error and the general error are written to err, and the status is 1. The two other
 * overloads only build the settings from the station configuration and use the system clock.
 */
#include "app/UpdateElementsCommand.h"

#include "catalogue/ElementUpdate.h"
#include "common/UtcClock.h"
#include "config/StationConfig.h"

#include <QEventLoop>
#include <QTextStream>

namespace telmora {

int RunUpdateElementsCommand(const ElementUpdateSettings& settings, const Clock& clock,
                             QTextStream& out, QTextStream& err) {
    ElementUpdate update(settings, clock);
    ElementUpdateSummary summary;
    QEventLoop loop;
    // The handler captures by reference, which works because loop.exec does not return until the
    // handler has copied the summary and quit the loop.
    QObject::connect(&update, &ElementUpdate::Finished, &loop,
                     [&](const ElementUpdateSummary& result) {
                         summary = result;
                         loop.quit();
                     });
    // The signal is connected before Start, so the Finished result cannot be missed.
    update.Start();
    loop.exec();

    for (const QString& line : SummaryLines(summary))
        out << line << '\n';
    out.flush();
    // On success, nothing is written to err.
    if (summary.Succeeded()) return 0;
    for (const UrlOutcome& outcome : summary.urls)
        if (!outcome.Succeeded())
            err << "Element update: " << outcome.url << " did not deliver"
                << (outcome.detail.isEmpty() ? QString() : QStringLiteral(": ") + outcome.detail)
                << '\n';
    // A transmitter download is reported only when a URL was set for it.
    if (!summary.transmitters.url.isEmpty() && !summary.transmitters.Succeeded())
        err << "Element update: " << summary.transmitters.url << " did not deliver"
            << (summary.transmitters.detail.isEmpty()
                    ? QString()
                    : QStringLiteral(": ") + summary.transmitters.detail)
            << '\n';
    if (!summary.transmittersError.isEmpty())
        err << "Element update: " << summary.transmittersError << '\n';
    if (!summary.error.isEmpty()) err << "Element update: " << summary.error << '\n';
    err.flush();
    return 1;
}

int RunUpdateElementsCommand(const StationConfig& config, const QString& configDir,
                             const QStringList& urls, double updateHours, QTextStream& out,
                             QTextStream& err) {
    // This overload uses real time; the settings overload takes any Clock.
    const SystemClock clock;
    ElementUpdateSettings settings = ElementUpdateSettingsFor(
        config.TLEFILE, configDir, urls, updateHours, config.DOWNLOAD_TIMEOUT_S);
    AddTransmitterDownload(settings, config.TRANSMITTERS_URL);
    return RunUpdateElementsCommand(settings, clock, out, err);
}

int RunUpdateElementsCommand(const StationConfig& config, const QString& configDir,
                             QTextStream& out, QTextStream& err) {
    // The URLs and the update interval come from TLE_URL and TLE_UPDATE_H.
    return RunUpdateElementsCommand(config, configDir, config.TLE_URL, config.TLE_UPDATE_H, out,
                                    err);
}

} // namespace telmora
