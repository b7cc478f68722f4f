// The transmitter list as the station meets it: the DB's whole list (some 3000 entries,
// 3 MB) read from disk at start and after each update, and the downlink chosen for every
// satellite of a pass list.
#include "catalogue/Transmitters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace telmora;

namespace {

// Entries with every field the DB serves, of about its length.
QByteArray MakeList(int entries, int satellites) {
    // Entries are written out by hand, and their values vary with the index so the reader meets
    // nulls, numbers and both alive states. For example, i = 22 gives downlink_low null (22 % 11
    // == 0), and i = 21 gives downlink_drift 21 % 2000 - 1000 = -979.
    QByteArray json = "[";
    const char* modes[] = {"AFSK", "FSK", "GMSK", "BPSK", "CW", "FM", ""};
    for (int i = 0; i < entries; ++i) {
        if (i > 0) json += ",\n";
        // With seven modes, i % 7 cycles through them, so every seventh entry (i = 6, 13, ...) has
        // an empty mode.
        const char* mode = modes[i % 7];
        // sat_id and norad_cat_id both come from i % satellites. With 3000 entries and 1500
        // satellites, each number 40000..41499 is carried by exactly two entries, i and i + 1500.
        // The 180-character citation pads each entry toward the DB's length.
        json += "{\"uuid\":\"" + QByteArray::number(i * 7919 + 1000000, 36).rightJustified(22, 'x') +
                "\",\"description\":\"" + mode + " downlink " + QByteArray::number(i) +
                " with a long description of the kind people write\",\"alive\":" +
                (i % 5 ? "true" : "false") + ",\"type\":\"Transmitter\",\"uplink_low\":null,"
                "\"uplink_high\":null,\"uplink_drift\":null,\"downlink_low\":" +
                (i % 11 ? QByteArray::number(435000000 + i * 1000) : QByteArray("null")) +
                ",\"downlink_high\":null,\"downlink_drift\":" +
                (i % 3 ? QByteArray("null") : QByteArray::number(i % 2000 - 1000)) +
                ",\"mode\":\"" + mode + "\",\"mode_id\":" + QByteArray::number(i % 40) +
                ",\"uplink_mode\":null,\"invert\":false,\"baud\":" +
                QByteArray::number(i % 4 ? 9600 : 1200) + ",\"sat_id\":\"" +
                QByteArray::number(i % satellites * 131, 36).rightJustified(24, 'S') +
                "\",\"norad_cat_id\":" + QByteArray::number(40000 + i % satellites) +
                ",\"norad_follow_id\":null,\"status\":\"" + (i % 5 ? "active" : "inactive") +
                "\",\"updated\":\"2026-11-02T10:11:12.345678Z\",\"citation\":\"" +
                QByteArray(180, 'c') + "\",\"service\":\"Amateur\",\"iaru_coordination\":"
                "\"IARU Coordinated\",\"iaru_coordination_url\":\"https://example.org/iaru/" +
                QByteArray::number(i) + "\",\"itu_notification\":{\"urls\":[]},"
                "\"frequency_violation\":false,\"unconfirmed\":false}";
    }
    return json + "]\n";
}

// The vector is taken by value, so sorting leaves the caller's samples in order. For 15 samples,
// index 15 / 2 = 7 is the true middle.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int entries = 3000;
    const int satellites = 1500;
    const int rounds = 15;
    const QByteArray json = MakeList(entries, satellites);
    // QTemporaryDir removes the folder and the file in it when dir is destroyed at the end of
    // main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("transmitters.json"));
    QFile file(path);
    // Status 1 when the temporary file cannot be written, before any timing.
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write(json);
    file.close();

    std::vector<double> read, choose;
    std::size_t taken = 0;
    int found = 0;
    // Each round times the read and check of the whole file, and separately one ChooseDownlink per
    // satellite. The medians over the rounds are printed.
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        const TransmitterList list = ReadTransmittersFile(path);
        read.push_back(timer.nsecsElapsed() / 1e6);
        taken = list.entries.size();
        timer.restart();
        found = 0;
        // Satellite s is asked for as 40000 + s, the range MakeList wrote, so each lookup has two
        // entries to choose from. found is reset each round, so the printed count is the last
        // round's.
        for (int s = 0; s < satellites; ++s)
            found += ChooseDownlink(list, {}, DefaultRadioModes(), QStringLiteral("SAT"), 40000 + s)
                         .found;
        choose.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("transmitters.json of %d entries, %.2f MB: read and checked in %.1f ms "
                "(median of %d)\n",
                entries, json.size() / 1e6, Median(read), rounds);
    std::printf("  %zu entries taken; downlinks of %d satellites chosen in %.1f ms "
                "(%.1f us each), %d found\n",
                taken, satellites, Median(choose), Median(choose) * 1000 / satellites, found);
    return 0;
}
