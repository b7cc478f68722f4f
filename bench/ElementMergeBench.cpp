// Element update of a full station: merging a download of 15,000 sets into an element file of
// 15,000 satellites (split the file, merge by catalogue number, join the new text), against a
// bare parse of the same download. Also shows the OMM parses and the atomic rewrite on disk.
#include "catalogue/CatalogueNumber.h"
#include "catalogue/ElementMerge.h"
#include "catalogue/ElementSets.h"
#include "common/AtomicWrite.h"
#include "common/TextLines.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace telmora;

namespace {

// Size of both the element file and the download.
constexpr int kSatellites = 15000;

// Appends one character, '0' plus ElementLineChecksum of the line; callers pass lines one column
// short so this character completes them.
std::string WithChecksum(std::string line) {
    return line + static_cast<char>('0' + ElementLineChecksum(line));
}

// Satellite i with the ISS's orbit; the download is one day newer for every other one.
QByteArray ThreeLineSets(int count, bool newer) {
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        // Stepping by 17 pushes the last number to 40000 + 14999 × 17 = 294983.
        const int number = 40000 + i * 17; // reaches Alpha-5 numbers
        const std::string cat = EncodeCatalogueNumber(number);
        // The file always has the older epoch; in the download only even i get the later one, so
        // half the sets are newer and counts.updated reports how many merged.
        const char* epoch = newer && i % 2 == 0 ? "18021.89808844" : "18020.89808844";
        text += "SAT " + QByteArray::number(i) + "\r\n";
        text += QByteArray::fromStdString(WithChecksum("1 " + cat + "U 98067A   " + epoch +
                                                       "  .00002078  00000-0  38550-4 0  999")) +
                "\r\n";
        text += QByteArray::fromStdString(WithChecksum(
                    "2 " + cat + "  51.6424  32.9776 0003646  28.7227  39.5332 15.54190080 9561")) +
                "\r\n";
    }
    return text;
}

// Same names, catalogue numbers and orbital values as the three-line sets, one row each after the
// header, so the parse times compare formats on identical content.
QByteArray OmmCsv(int count) {
    QByteArray csv = "OBJECT_NAME,OBJECT_ID,EPOCH,MEAN_MOTION,ECCENTRICITY,INCLINATION,"
                     "RA_OF_ASC_NODE,ARG_OF_PERICENTER,MEAN_ANOMALY,EPHEMERIS_TYPE,"
                     "CLASSIFICATION_TYPE,NORAD_CAT_ID,ELEMENT_SET_NO,REV_AT_EPOCH,BSTAR,"
                     "MEAN_MOTION_DOT,MEAN_MOTION_DDOT\r\n";
    for (int i = 0; i < count; ++i)
        csv += "SAT " + QByteArray::number(i) +
               ",1998-067A,2018-01-21T21:33:14.841216,15.5419008,.0003646,51.6424,32.9776,"
               "28.7227,39.5332,0,U," +
               QByteArray::number(40000 + i * 17) + ",999,9561,.3855E-4,.00002078,0\r\n";
    return csv;
}

// A JSON array with a comma and newline between objects and none after the last.
QByteArray OmmJson(int count) {
    QByteArray json = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) json += ",\n";
        json += "{\"OBJECT_NAME\":\"SAT " + QByteArray::number(i) +
                "\",\"OBJECT_ID\":\"1998-067A\",\"EPOCH\":\"2018-01-21T21:33:14.841216\","
                "\"MEAN_MOTION\":15.5419008,\"ECCENTRICITY\":0.0003646,\"INCLINATION\":51.6424,"
                "\"RA_OF_ASC_NODE\":32.9776,\"ARG_OF_PERICENTER\":28.7227,\"MEAN_ANOMALY\":39.5332,"
                "\"EPHEMERIS_TYPE\":0,\"CLASSIFICATION_TYPE\":\"U\",\"NORAD_CAT_ID\":" +
                QByteArray::number(40000 + i * 17) +
                ",\"ELEMENT_SET_NO\":999,\"REV_AT_EPOCH\":9561,\"BSTAR\":3.855e-5,"
                "\"MEAN_MOTION_DOT\":2.078e-5,\"MEAN_MOTION_DDOT\":0}";
    }
    return json + "]";
}

// Median and minimum of rounds timings in milliseconds.
std::pair<double, double> Time(int rounds, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    // After sorting, the middle entry and the first are the median and minimum; rounds must be at
    // least 1 or both reads are out of range.
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

void Print(const char* what, std::pair<double, double> t) {
    std::printf("  %-44s %8.2f ms %8.2f ms\n", what, t.first, t.second);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int rounds = 15;
    const QByteArray file = ThreeLineSets(kSatellites, false);
    const QByteArray download = ThreeLineSets(kSatellites, true);
    const std::string fileText = file.toStdString();

    // Every timed step adds its result size here; main returns 1 when the total is zero, so work
    // that produced nothing shows as failure.
    std::size_t sink = 0;
    const auto parse = Time(rounds, [&] { sink += ParseElementDownload(download).sets.size(); });
    // Parsed once outside the timing; each merge round reuses these sets.
    const ParsedElementSets parsed = ParseElementDownload(download);
    MergeCounts counts;
    const auto merge = Time(rounds, [&] {
        ElementFileText text;
        // The file text is split anew from fileText in each round, so every round merges into the
        // same starting file.
        text.lines = SplitTextLines(fileText);
        counts = MergeElementSets(text, parsed.sets);
        sink += JoinElementFileText(text).size();
    });
    const QByteArray csvBody = OmmCsv(kSatellites), jsonBody = OmmJson(kSatellites);
    const auto csv = Time(rounds, [&] { sink += ParseElementDownload(csvBody).sets.size(); });
    const auto json = Time(rounds, [&] { sink += ParseElementDownload(jsonBody).sets.size(); });

    QTemporaryDir dir;
    const std::string path = QFile::encodeName(dir.filePath("amateur.tle")).toStdString();
    // Only five rounds for the disk write; each zero result from WriteFileAtomically adds 1 to
    // sink.
    const auto write = Time(5, [&] { sink += WriteFileAtomically(path, fileText) == 0 ? 1 : 0; });

    std::printf("element merge: file of %d satellites, download of %d sets (%d updated), %d runs "
                "(median, min)\n",
                kSatellites, static_cast<int>(parsed.sets.size()), counts.updated, rounds);
    Print("bare parse of the download (three-line):", parse);
    Print("merge: split file, merge, join new text:", merge);
    std::printf("  %-44s %8.2f x  %7.2f x  (goal: at most 3 x)\n",
                "ratio merge / parse:", merge.first / parse.first, merge.second / parse.second);
    Print("parse of the same sets as OMM CSV:", csv);
    Print("parse of the same sets as OMM JSON:", json);
    Print("atomic rewrite of the file (fsync, rename):", write);
    return sink == 0 ? 1 : 0;
}
