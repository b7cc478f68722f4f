/*
 * Tests the tracking update that writes the date line, the position line and the element-age line
 * into a view. A Tick bundles example elements, track state, orbit model, a fake view and a fake
 * clock; At sets the clock and calls UpdateTracking, after which tests read labels, boldness and
 * colour from the view and fields from TrackState and OrbitModel. Smaller tests call ShowTracking,
 * SatelliteVisible, ElementAgeText and PositionLineText directly. The last test drives the same
 * update through AppController's timer.
 */
#include "orbit/TrackingTick.h"

#include "WorkedExample.h"
#include "app/AppController.h"
#include "common/ProcessControl.h"
#include "orbit/Visibility.h"
#include "reception/TcpSocket.h"
#include "support/FakeClock.h"
#include "support/FakeProcessControl.h"
#include "support/FakeView.h"
#include "support/RecordingTcpSocket.h"

#include <QtTest>
#include <cmath>

using namespace telmora;
using namespace telmora::testing;

namespace {

// English gives a decimal point and English day names unless a test passes another locale.
const QLocale English(QLocale::English);

// One station and one satellite ticking against a fixed clock.
struct Tick {
    // Track and orbit start from defaults and carry over between calls to At, so a second At in a
    // test sees state left by the first.
    SelectedElements elements = ExampleElements();
    TrackState track;
    OrbitModel orbit = ExampleStation();
    FakeView view;
    FakeClock clock;

    // zoneMinutes is the clock's local offset from UTC; the labels are expected to show UTC
    // whatever the offset.
    void At(int year, int month, int day, int hour, int minute, int second, int zoneMinutes = 0,
            const QLocale& locale = English) {
        clock.SetUtc(year, month, day, hour, minute, second, 0, zoneMinutes);
        UpdateTracking(elements, track, orbit, EXAMPLE_HT_KM, view, clock, locale);
    }
    QString Label(Control c) const { return view.labels.value(c); }
    // Label10 carries the position line; its boldness and colour mark visibility.
    bool Bold() const { return view.boldLabels.value(Control::Label10); }
    Bgr Colour() const { return view.labelColours.value(Control::Label10); }
};

// Reads the literal as UTF-8, which the degree sign in the expected texts needs.
QString Deg(const char* text) {
    return QString::fromUtf8(text);
}

} // namespace

class TrackingTickTest : public QObject {
    Q_OBJECT
private slots:
    void workedExample();
    void workedExampleInAZoneEastOfGreenwich();
    void westernSubSatellitePoint();
    void shadowBlanksIlluminationFromTheNextTick();
    void noSatelliteSelected();
    void elevationZeroIsNotVisible();
    void visibility_data();
    void visibility();
    void elementAge_data();
    void elementAge();
    void ageIsADifferenceOfEpochForms();
    void wholePercentHalvesToEven_data();
    void wholePercentHalvesToEven();
    void localeNamesAndSeparator();
    void hostileElementsNeitherHangNorCrash_data();
    void hostileElementsNeitherHangNorCrash();
    void timerRunsTheTick();
};

void TrackingTickTest::workedExample() {
    Tick t;
    t.At(2020, 11, 15, 14, 12, 0);
    QCOMPARE(t.Label(Control::Label12), QStringLiteral("Sunday, 2020 November 15  14:12:00 UTC"));
    QCOMPARE(t.Label(Control::Label10),
             Deg("Az: 84.2° | El: 32.0° | Sun: 89% | 21.35°E | 48.07°N"));
    // A positive elevation makes Label10 bold with colour 0x00008000; the age 1.091667 days prints
    // as 1.1.
    QCOMPARE(t.Bold(), true);
    QCOMPARE(t.Colour(), Bgr(0x00008000));
    QCOMPARE(t.Label(Control::Label9), QStringLiteral("TLE's are 1.1 days old"));
    QVERIFY(std::fabs(t.track.TLE_AGE - 1.091667) <= PrintedTolerance(QStringLiteral("1.091667")));
    QCOMPARE(t.track.DAY, short(15));
    QCOMPARE(t.track.MONTH, short(11));
    QCOMPARE(t.track.YEAR, short(2020));
    QCOMPARE(t.track.HOUR, 14.0);
    QCOMPARE(t.track.MINUTE, 12.0);
    QCOMPARE(t.track.SECOND, 0.0);
}

void TrackingTickTest::workedExampleInAZoneEastOfGreenwich() {
    // Local 2020-11-16 00:12 at UTC+10 is still the 15th in UTC.
    Tick t;
    // A zone offset of 600 minutes changes only the local reading, so every label matches the UTC
    // case.
    t.At(2020, 11, 15, 14, 12, 0, 600);
    QCOMPARE(t.Label(Control::Label12), QStringLiteral("Sunday, 2020 November 15  14:12:00 UTC"));
    QCOMPARE(t.Label(Control::Label10),
             Deg("Az: 84.2° | El: 32.0° | Sun: 89% | 21.35°E | 48.07°N"));
}

void TrackingTickTest::westernSubSatellitePoint() {
    Tick t;
    // A sub-satellite longitude west of Greenwich prints as a positive number followed by W.
    t.At(2020, 11, 15, 2, 37, 0);
    QVERIFY2(t.Label(Control::Label10).endsWith(Deg("1.18°W | 46.12°N")),
             qPrintable(t.Label(Control::Label10)));
    QVERIFY(t.Label(Control::Label10).startsWith(Deg("Az: 262.8° | El: 25.9° | ")));
    QCOMPARE(t.Label(Control::Label12), QStringLiteral("Sunday, 2020 November 15  02:37:00 UTC"));
}

void TrackingTickTest::shadowBlanksIlluminationFromTheNextTick() {
    Tick t;
    // Shadow found on one tick does not zero the illumination shown on that tick; ILL is 0 and
    // "Sun: 0%" appears from the next second.
    t.At(2020, 11, 15, 1, 2, 0);
    QCOMPARE(t.track.ECL, true);
    QVERIFY(!t.Label(Control::Label10).contains(QStringLiteral("Sun: 0%")));
    t.At(2020, 11, 15, 1, 2, 1);
    QCOMPARE(t.track.ILL, 0.0);
    QVERIFY(t.Label(Control::Label10).contains(QStringLiteral(" | Sun: 0% | ")));
}

void TrackingTickTest::noSatelliteSelected() {
    Tick t;
    // Empty elements give zero position, no bold, colour 0 and the too-old age text, while the
    // clock's day number and fraction still update and the orbit fields stay zero.
    t.elements = SelectedElements{};
    t.At(2020, 11, 15, 14, 12, 0);
    QCOMPARE(t.Label(Control::Label12), QStringLiteral("Sunday, 2020 November 15  14:12:00 UTC"));
    QCOMPARE(t.Label(Control::Label10), Deg("Az: 0.0° | El: 0.0° | Sun: 0% | 0.00°E | 0.00°N"));
    QCOMPARE(t.Bold(), false);
    QCOMPARE(t.Colour(), Bgr(0x00000000));
    QCOMPARE(t.Label(Control::Label9), QStringLiteral("TLE's are too old"));
    // Only the day number and fraction move.
    QCOMPARE(t.track.DN, 15659.0);
    // TN is the day fraction: 14:12 is 852 minutes, and 852 / 1440 = 0.591666667.
    QVERIFY(std::fabs(t.track.TN - 0.591666667) < 5e-10);
    QCOMPARE(t.orbit.A0, 0.0);
    QCOMPARE(t.orbit.CL, 0.0);
    QCOMPARE(t.orbit.GHAA, 0.0);
}

// ShowTracking alone must clear a bold set earlier when EL is exactly 0.
void TrackingTickTest::elevationZeroIsNotVisible() {
    SelectedElements elements = ExampleElements();
    TrackState track;
    track.EL = 0;
    FakeView view;
    FakeClock clock;
    clock.SetUtc(2020, 11, 15, 14, 12, 0);
    view.SetLabelBold(Control::Label10, true);
    ShowTracking(elements, track, view, UtcNow(clock), English);
    QCOMPARE(view.boldLabels.value(Control::Label10), false);
    QCOMPARE(view.labelColours.value(Control::Label10), Bgr(0x00000000));
    QCOMPARE(SatelliteVisible(track.EL), false);
}

// Only positive values count, however small; zero, minus zero, negatives, NaN and minus infinity
// do not.
void TrackingTickTest::visibility_data() {
    QTest::addColumn<double>("EL");
    QTest::addColumn<bool>("visible");
    QTest::newRow("above") << 0.1 << true;
    QTest::newRow("barely above") << 1e-300 << true;
    QTest::newRow("zero") << 0.0 << false;
    QTest::newRow("minus zero") << -0.0 << false;
    QTest::newRow("below") << -5.0 << false;
    QTest::newRow("not a number") << std::nan("") << false;
    QTest::newRow("minus infinity") << -HUGE_VAL << false;
}

void TrackingTickTest::visibility() {
    QFETCH(double, EL);
    QFETCH(bool, visible);
    QCOMPARE(SatelliteVisible(EL), visible);
}

// Ages up to exactly 60 days print with one decimal and anything above as too old; negative ages
// and NaN still print as numbers.
void TrackingTickTest::elementAge_data() {
    QTest::addColumn<double>("age");
    QTest::addColumn<QString>("text");
    QTest::newRow("exactly 60") << 60.0 << QStringLiteral("TLE's are 60.0 days old");
    QTest::newRow("60.05") << 60.05 << QStringLiteral("TLE's are too old");
    QTest::newRow("epoch ahead") << -0.3 << QStringLiteral("TLE's are -0.3 days old");
    QTest::newRow("fresh") << 0.0 << QStringLiteral("TLE's are 0.0 days old");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("TLE's are nan days old");
}

void TrackingTickTest::elementAge() {
    QFETCH(double, age);
    QFETCH(QString, text);
    QCOMPARE(ElementAgeText(age, English), text);
}

void TrackingTickTest::ageIsADifferenceOfEpochForms() {
    // 2020 day 365.5 read at 2021 day 2.5: 21002.5 - 20365.5 = 637, not 2 days.
    Tick t;
    // Epochs in yyddd form differ by about 1000 per year, so the year change alone makes the age
    // exceed 60 days.
    t.elements.Epoch = 20365.5;
    t.At(2021, 1, 2, 12, 0, 0);
    QCOMPARE(t.track.TLE_AGE, 637.0);
    QCOMPARE(t.Label(Control::Label9), QStringLiteral("TLE's are too old"));
}

// Halves round to the even whole percent: 88.5 shows 88, 89.5 shows 90.
void TrackingTickTest::wholePercentHalvesToEven_data() {
    QTest::addColumn<double>("ILL");
    QTest::addColumn<QString>("shown");
    QTest::newRow("88.5") << 88.5 << QStringLiteral("Sun: 88%");
    QTest::newRow("89.5") << 89.5 << QStringLiteral("Sun: 90%");
    QTest::newRow("89.266263") << 89.266263 << QStringLiteral("Sun: 89%");
    QTest::newRow("100") << 100.0 << QStringLiteral("Sun: 100%");
}

void TrackingTickTest::wholePercentHalvesToEven() {
    QFETCH(double, ILL);
    QFETCH(QString, shown);
    TrackState track;
    track.ILL = ILL;
    QVERIFY2(PositionLineText(track, English).contains(shown),
             qPrintable(PositionLineText(track, English)));
}

void TrackingTickTest::localeNamesAndSeparator() {
    Tick t;
    t.At(2020, 11, 15, 14, 12, 0, 0, QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(t.Label(Control::Label12), QStringLiteral("Sonntag, 2020 November 15  14:12:00 UTC"));
    QCOMPARE(t.Label(Control::Label10),
             Deg("Az: 84,2° | El: 32,0° | Sun: 89% | 21,35°E | 48,07°N"));
    QCOMPARE(t.Label(Control::Label9), QStringLiteral("TLE's are 1,1 days old"));
}

void TrackingTickTest::hostileElementsNeitherHangNorCrash_data() {
    QTest::addColumn<int>("field"); // index into the element set, see below
    QTest::addColumn<double>("value");
    QTest::newRow("negative mean motion") << 6 << -15.0;
    QTest::newRow("NaN mean motion") << 6 << std::nan("");
    QTest::newRow("infinite mean motion") << 6 << HUGE_VAL;
    QTest::newRow("huge mean motion") << 6 << 1e300;
    QTest::newRow("NaN inclination") << 1 << std::nan("");
    QTest::newRow("NaN epoch") << 0 << std::nan("");
    QTest::newRow("huge epoch") << 0 << 1e300;
    QTest::newRow("eccentricity 1") << 3 << 1.0;
    QTest::newRow("eccentricity 1.5") << 3 << 1.5;
    QTest::newRow("eccentricity 0.9999999") << 3 << 0.9999999;
    QTest::newRow("NaN eccentricity") << 3 << std::nan("");
    QTest::newRow("infinite mean anomaly") << 5 << HUGE_VAL;
    QTest::newRow("infinite decay") << 7 << HUGE_VAL;
}

void TrackingTickTest::hostileElementsNeitherHangNorCrash() {
    QFETCH(int, field);
    QFETCH(double, value);
    Tick t;
    // Field numbers index this array: 0 epoch, 1 inclination, 3 eccentricity, 5 mean anomaly, 6
    // mean motion, 7 decay.
    double* fields[] = {&t.elements.Epoch,        &t.elements.Inclination, &t.elements.RAAN,
                        &t.elements.Eccentricity, &t.elements.ArgPerigee,  &t.elements.MeanAnomaly,
                        &t.elements.MeanMotion,   &t.elements.Decay};
    *fields[field] = value;
    // A day of ticks, one a minute: every one returns and leaves all three lines written.
    for (int minute = 0; minute < 1440; minute += 7) {
        // Labels are cleared before each tick so the checks see only what this tick wrote.
        t.view.labels.clear();
        t.At(2020, 11, 15, minute / 60, minute % 60, 0);
        QVERIFY(t.Label(Control::Label12).endsWith(QStringLiteral(" UTC")));
        QVERIFY(t.Label(Control::Label10).startsWith(QStringLiteral("Az: ")));
        QVERIFY(t.Label(Control::Label9).startsWith(QStringLiteral("TLE's are ")));
        // Bold must agree with SatelliteVisible on the resulting EL, and a NaN elevation must
        // print as nan without bold.
        QCOMPARE(t.Bold(), SatelliteVisible(t.track.EL));
        if (std::isnan(t.track.EL)) {
            QCOMPARE(t.Bold(), false);
            QVERIFY(t.Label(Control::Label10).contains(QStringLiteral("El: nan")));
        }
    }
}

void TrackingTickTest::timerRunsTheTick() {
    FakeView view;
    FakeClock clock;
    testing::RecordingTcpSocket socket;
    testing::FakeProcessControl processes;
    // Elements and station go into the controller's state, and Timer1 is expected to write the
    // worked-example labels and store EL in its tracking state.
    AppController controller(view, clock, socket, processes);
    AppState& state = controller.State();
    state.tracking.selected = ExampleElements();
    state.tracking.orbit.LA = EXAMPLE_LA;
    state.tracking.orbit.LO = EXAMPLE_LO;
    state.config.QTH_HEIGHT = EXAMPLE_HT_KM;
    clock.SetUtc(2020, 11, 15, 14, 12, 0);
    // The controller is given no locale here, so the default is set to English before the tick.
    QLocale::setDefault(English);
    controller.Timer1();
    QCOMPARE(view.labels.value(Control::Label10),
             Deg("Az: 84.2° | El: 32.0° | Sun: 89% | 21.35°E | 48.07°N"));
    QVERIFY(std::fabs(state.tracking.track.EL - 31.963312) < 5e-7);
    QCOMPARE(view.labels.value(Control::Label9), QStringLiteral("TLE's are 1.1 days old"));
}

QTEST_GUILESS_MAIN(TrackingTickTest)
#include "TrackingTickTest.moc"
