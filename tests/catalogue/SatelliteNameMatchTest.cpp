/*
 * Checks how MatchSatelliteName turns typed text into a table index and a Kind, and how
 * SatelliteNameProblem words the outcome. The rows of findsWhatTheUserMeans_data drive
 * findsWhatTheUserMeans, which reads the eight-satellite pass element file once and compares the
 * kind, the name at match.index and the candidates. The other two slots use the example station's
 * file and the same small file.
 */
#include "catalogue/SatelliteNameMatch.h"

#include "support/TestElements.h"

#include <QtTest>

using namespace telmora;
using namespace telmora::testing;
using Kind = SatelliteNameMatch::Kind;

// Registering Kind as a metatype lets it be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(SatelliteNameMatch::Kind)

// How a name typed by a user finds its satellite in the pass tests' element file (ISS (ZARYA),
// OSCAR 7 (AO-7), FUNCUBE-1 (AO-73), OSNSAT, MOLNIYA 1-29, MOLNIYA 3-10, METEOSAT-11 (MSG-4),
// HIMAWARI-8).
class SatelliteNameMatchTest : public QObject {
    Q_OBJECT
private slots:
    void findsWhatTheUserMeans_data();
    void findsWhatTheUserMeans();
    void tellsTheCandidates();
    void theExampleStationsNames();
};

// In the example station's 114 satellites, "iss" is inside SWISSCUBE too: a name with a word
// that begins with the text comes first.
void SatelliteNameMatchTest::theExampleStationsNames() {
    // The count check stops a missing or short example file from making every lookup below fail
    // for the wrong reason.
    const LoadedTable loaded = LoadTable(TELMORA_SOURCE_DIR "/examples/amateur.tle");
    QVERIFY(loaded.count > 100);
    const auto found = [&](const QString& text) {
        const SatelliteNameMatch match = MatchSatelliteName(*loaded.table, loaded.count, text);
        // An empty QString stands for no match, so a failed lookup shows up as a mismatch against
        // the expected name.
        return match.Found() ? (*loaded.table)[match.index].Name : QString();
    };
    QCOMPARE(found(QStringLiteral("iss")), QStringLiteral("ISS (ZARYA)"));
    QCOMPARE(found(QStringLiteral("ISS")), QStringLiteral("ISS (ZARYA)"));
    // Text made only of digits is taken as a catalogue number, not as part of a name.
    QCOMPARE(found(QStringLiteral("25544")), QStringLiteral("ISS (ZARYA)"));
    QCOMPARE(found(QStringLiteral("swiss")), QStringLiteral("SWISSCUBE"));
    // isscube occurs only inside SWISSCUBE, so it is unique there although no word starts with it.
    QCOMPARE(found(QStringLiteral("isscube")), QStringLiteral("SWISSCUBE"));
}

void SatelliteNameMatchTest::findsWhatTheUserMeans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("found");           // the name found, empty when none
    QTest::addColumn<QStringList>("candidates");  // Several: all; None: the closest first

    QTest::newRow("exact") << "ISS (ZARYA)" << Kind::Exact << "ISS (ZARYA)" << QStringList{};
    // Blanks around the text are trimmed before matching, leaving the whole name here.
    QTest::newRow("exact, blanks around") << "  OSCAR 7 (AO-7) " << Kind::Exact
                                          << "OSCAR 7 (AO-7)" << QStringList{};
    QTest::newRow("catalogue number") << "25544" << Kind::Number << "ISS (ZARYA)"
                                      << QStringList{};
    QTest::newRow("number with blanks") << " 39444 " << Kind::Number << "FUNCUBE-1 (AO-73)"
                                        << QStringList{};
    // Matching ignores case, and the text may sit anywhere in the name.
    QTest::newRow("lower case part") << "iss" << Kind::Unique << "ISS (ZARYA)" << QStringList{};
    QTest::newRow("part in brackets") << "(zarya)" << Kind::Unique << "ISS (ZARYA)"
                                      << QStringList{};
    QTest::newRow("part with a blank") << "molniya 3" << Kind::Unique << "MOLNIYA 3-10"
                                       << QStringList{};
    QTest::newRow("whole name in other case beats a longer one")
        << "oscar 7 (ao-7)" << Kind::Unique << "OSCAR 7 (AO-7)" << QStringList{};
    QTest::newRow("part inside a word") << "olniya 1" << Kind::Unique << "MOLNIYA 1-29"
                                        << QStringList{};
    // found is empty, so Found() must be false, and candidates must equal both fitting names in
    // this order.
    QTest::newRow("several") << "molniya" << Kind::Several << ""
                             << QStringList{"MOLNIYA 1-29", "MOLNIYA 3-10"};
    // "(ao-7" fits OSCAR 7 (AO-7) and, as the start of "(AO-73)", FUNCUBE-1 too.
    QTest::newRow("several, in brackets")
        << "(ao-7" << Kind::Several << "" << QStringList{"OSCAR 7 (AO-7)", "FUNCUBE-1 (AO-73)"};
    QTest::newRow("none, a typo") << "meteosat 11" << Kind::None << ""
                                  << QStringList{"METEOSAT-11 (MSG-4)"};
    QTest::newRow("none, another typo") << "himawari 8" << Kind::None << ""
                                        << QStringList{"HIMAWARI-8"};
    // An unknown number is None, yet the test still expects three closest names; the empty list
    // leaves their order unchecked.
    QTest::newRow("unknown number") << "99999" << Kind::None << "" << QStringList{};
    // Text that trims to empty is kept out of the three-candidate check below.
    QTest::newRow("empty") << "   " << Kind::None << "" << QStringList{};
}

void SatelliteNameMatchTest::findsWhatTheUserMeans() {
    QFETCH(QString, text);
    QFETCH(Kind, kind);
    QFETCH(QString, found);
    QFETCH(QStringList, candidates);
    // Static, so the file is read once and shared by every data row.
    static const LoadedTable loaded = LoadTable(PassesElementFile());
    // Exactly eight rows keeps the table equal to the names listed in the class comment.
    QCOMPARE(loaded.count, 8);

    const SatelliteNameMatch match = MatchSatelliteName(*loaded.table, loaded.count, text);
    QCOMPARE(match.kind, kind);
    // Found() must agree with whether the row names a satellite, so Several and None never carry
    // an index.
    QCOMPARE(match.Found(), !found.isEmpty());
    if (match.Found()) QCOMPARE((*loaded.table)[match.index].Name, found);
    if (kind == Kind::Several) QCOMPARE(match.candidates, candidates);
    if (kind == Kind::None && !text.trimmed().isEmpty()) {
        // Three names to choose from, the closest first.
        QCOMPARE(match.candidates.size(), 3);
        // The loop runs over the expected names only, so a row may fix just the first of the
        // three.
        for (int i = 0; i < candidates.size(); ++i)
            QCOMPARE(match.candidates[i], candidates[i]);
    }
}

void SatelliteNameMatchTest::tellsTheCandidates() {
    // Being static, loaded can be used in the captureless lambda below.
    static const LoadedTable loaded = LoadTable(PassesElementFile());
    const auto problem = [](const QString& text) {
        return SatelliteNameProblem(MatchSatelliteName(*loaded.table, loaded.count, text), text);
    };
    QCOMPARE(problem(QStringLiteral("molniya")),
             QStringLiteral("\"molniya\" fits several satellites: MOLNIYA 1-29; MOLNIYA 3-10"));
    // Only the start is fixed: the closest name comes first and the other two follow the
    // semicolon.
    QVERIFY(problem(QStringLiteral("himawari 8"))
                .startsWith(QStringLiteral("no satellite named \"himawari 8\"; closest: "
                                           "HIMAWARI-8; ")));
    // A unique match gives no problem text at all.
    QCOMPARE(problem(QStringLiteral("iss")), QString());
}

QTEST_GUILESS_MAIN(SatelliteNameMatchTest)
#include "SatelliteNameMatchTest.moc"
