/*
 * Holds the transmitter list and the station's radio.ini lines, and answers which downlink to use
 * for a satellite under the station's mode preferences. Load reads RADIO_MODES, then the
 * transmitters file beside the element file, then radio.ini in the config folder. DownlinkFor
 * combines whatever the last Load left. Every message goes through TellOnce, which remembers each
 * text for the life of the service, so repeated Loads do not repeat messages.
 */
#include "app/TransmitterService.h"

#include "app/AppState.h"
#include "common/EventLines.h"

#include <QDir>
#include <QFileInfo>

namespace telmora {

TransmitterService::TransmitterService(const AppState& state, EventLines& events)
    : state_(state), events_(events), modes_(DefaultRadioModes()) {
    // Until the first Load, the list carries the error text "not read yet".
    list_.error = QStringLiteral("not read yet");
}

QString TransmitterService::TransmittersPath() const {
    // Without an element file the list sits in the config folder; otherwise it sits in the element
    // file's absolute folder.
    const QString folder = state_.config.TLEFILE.isEmpty()
                               ? state_.configDir
                               : QFileInfo(state_.config.TLEFILE).absolutePath();
    return QDir(folder).filePath(QLatin1String(kTransmittersFileName));
}

QString TransmitterService::RadioIniPath() const {
    return QDir(state_.configDir).filePath(QLatin1String(kRadioIniFileName));
}

void TransmitterService::Load() {
    QStringList wrongModes;
    // The modes are replaced on every Load. Bad words are left out, and each is quoted in its
    // message cut to 40 characters.
    modes_ = ParseRadioModes(state_.config.RADIO_MODES, &wrongModes);
    for (const QString& word : wrongModes)
        TellOnce(QStringLiteral("conf.ini: RADIO_MODES word \"%1\" is no mode:baud pair; it is "
                                "left out")
                     .arg(word.left(40)));

    bool missing = false;
    TransmitterList list = ReadTransmittersFile(TransmittersPath(), &missing);
    // There are three outcomes. A good read replaces the list. A missing file also replaces it,
    // with the list returned for the missing file. A failed read is handled further down.
    if (list.Ok()) {
        list_ = std::move(list);
        // The message reads "1 entry" for one skipped entry and "N entries" for more.
        if (list_.skipped > 0)
            TellOnce(QStringLiteral("transmitters: %1 of %2 skipped (%3)")
                         .arg(list_.skipped == 1 ? QStringLiteral("1 entry")
                                                 : QStringLiteral("%1 entries").arg(list_.skipped),
                              TransmittersPath(), list_.skipReasons.join(QStringLiteral("; "))));
    } else if (missing) {
        list_ = std::move(list);
        // Without a list the station still listens; the radio has only radio.ini then.
        if (!state_.config.TRANSMITTERS_URL.isEmpty() || !radioIni_.lines.isEmpty())
            TellOnce(QStringLiteral("transmitters: no %1 yet; it comes with the next element "
                                    "update")
                         .arg(TransmittersPath()));
    } else {
        // A copy that cannot be read leaves the one read before, if any.
        TellOnce(QStringLiteral("transmitters: refused: ") + list.error);
        // The failed list replaces the stored one only when the stored one has no entries, so
        // List() then carries the error.
        if (list_.entries.empty()) list_ = std::move(list);
    }

    radioIni_ = ReadRadioIni(RadioIniPath());
    for (const QString& problem : radioIni_.problems)
        TellOnce(problem);
}

Downlink TransmitterService::DownlinkFor(const QString& satelliteName, int catalogueNumber) const {
    return ChooseDownlink(list_, radioIni_, modes_, satelliteName, catalogueNumber);
}

void TransmitterService::TellOnce(const QString& text) {
    // Texts are compared exactly. told_ is never cleared.
    if (told_.contains(text)) return;
    told_.insert(text);
    events_.Tell(text);
}

} // namespace telmora
