// The transmitter list as a server or a disk gives it, radio.ini, and RADIO_MODES: whatever
// they hold, the choice that comes out is one a radio can be sent.
#include "FuzzSupport.h"
#include "catalogue/Transmitters.h"

#include <cmath>

using namespace telmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TransmitterList list = ParseTransmitters(body);
    FUZZ_CHECK(list.Ok() || list.entries.empty());
    FUZZ_CHECK(list.skipReasons.size() <= list.skipped);

    const RadioIni ini = ParseRadioIni(body);
    for (const RadioIniLine& line : ini.lines)
        FUZZ_CHECK(line.hz > 0 && line.passbandHz >= 0 && !line.radioMode.isEmpty());
    const QList<ModePreference> modes = ParseRadioModes(QString::fromUtf8(body.left(200)));

    // The satellites the list names, and the ones radio.ini names.
    QList<int> numbers{0, 7530, 25544};
    for (std::size_t i = 0; i < list.entries.size() && i < 8; ++i)
        numbers << list.entries[i].noradCatId;
    for (const RadioIniLine& line : ini.lines)
        numbers << line.catalogueNumber;
    QStringList names{QString(), QStringLiteral("ISS (ZARYA)")};
    for (const RadioIniLine& line : ini.lines)
        names << line.satellite;
    for (const int number : numbers) {
        for (const QString& name : names) {
            for (const auto& preferences : {modes, DefaultRadioModes()}) {
                const Downlink d = ChooseDownlink(list, ini, preferences, name, number);
                FUZZ_CHECK(d.found == !DownlinkText(d).isEmpty());
                FUZZ_CHECK(d.found ? d.why.isEmpty() && !d.source.isEmpty() : !d.why.isEmpty());
                if (!d.found) continue;
                FUZZ_CHECK(std::isfinite(d.hz) && d.hz > 0);
                // The mode goes to the radio's daemon as a word of its own.
                for (const QChar c : d.radioMode)
                    FUZZ_CHECK((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                               (c >= QLatin1Char('0') && c <= QLatin1Char('9')));
            }
        }
    }
    return 0;
}
