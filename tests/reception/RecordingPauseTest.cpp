/*
 * Feeds RecordingPause a sequence of append outcomes and checks, for each append, whether a
 * message box is requested and which status line is produced. It then checks the final pause flag
 * and status text. Each row spells the appends as letters, and each letter maps to a FailureKind
 * and errno pair. The rows show that any failure pauses recording and tells once. Further failures
 * while paused add nothing, and the next success resumes with a count of the chunks that were not
 * recorded.
 */
#include "reception/RecordingPause.h"

#include <QtTest>
#include <cerrno>

using namespace telmora;

class RecordingPauseTest : public QObject {
    Q_OBJECT
private slots:
    void tellsOnceAndResumes_data();
    void tellsOnceAndResumes();
};

// Each letter is one append: S succeeded, F disk full (ENOSPC), Q quota (EDQUOT),
// E medium error (EIO), B busy (EBUSY), O a failure without a box of its own (EBADF).
void RecordingPauseTest::tellsOnceAndResumes_data() {
    QTest::addColumn<QString>("appends");
    QTest::addColumn<QString>("boxes"); // one letter per append: x for a box, . for none
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<bool>("pausedAtEnd");
    QTest::addColumn<QString>("statusAtEnd");
    // The status names the failure and adds "recording paused"; ENOSPC gives "disk full".
    const QString full = QStringLiteral("not recording: disk full - recording paused");

    QTest::newRow("recording as usual") << "SSS"
                                        << "..." << QStringList{} << false << QString();
    // Only the first failure brings a box; the four after it add neither a box nor a status line.
    QTest::newRow("full disk: one box for many chunks")
        << "SFFFFF"
        << ".x...." << QStringList{full} << true << full;
    // All three failed appends are counted, and resuming clears the status text.
    QTest::newRow("full, then space again")
        << "FFFS"
        << "x..." << QStringList{full, "recording resumed; 3 chunks not recorded"} << false
        << QString();
    QTest::newRow("one chunk lost")
        << "FSS"
        << "x.." << QStringList{full, "recording resumed; 1 chunk not recorded"} << false
        << QString();
    // Resuming resets the pause, so the next failure brings a box again.
    QTest::newRow("full again after resuming")
        << "FSF"
        << "x.x" << QStringList{full, "recording resumed; 1 chunk not recorded", full} << true
        << full;
    // EDQUOT gives the same "disk full" text as ENOSPC.
    QTest::newRow("quota counts as full") << "QQ"
                                          << "x." << QStringList{full} << true << full;
    QTest::newRow("medium error") << "EE"
                                  << "x."
                                  << QStringList{"not recording: disk not ready - recording paused"}
                                  << true << "not recording: disk not ready - recording paused";
    QTest::newRow("file held elsewhere")
        << "B"
        << "x" << QStringList{"not recording: file already open - recording paused"} << true
        << "not recording: file already open - recording paused";
    // A different error while paused changes neither the status nor the box count.
    QTest::newRow("a full disk then a medium error: still one box")
        << "FEF"
        << "x.." << QStringList{full} << true << full;
    const QString other = QStringLiteral("not recording: bad file descriptor - recording paused");
    // FailureKind::Other never brings a box, but it still pauses recording, gives a status line
    // and is counted when recording resumes.
    QTest::newRow("failures without a box are still told")
        << "OOSO"
        << "...." << QStringList{other, "recording resumed; 2 chunks not recorded", other} << true
        << other;
    // The unreported failure while paused still counts toward the chunks not recorded.
    QTest::newRow("an unreported failure while paused keeps the pause")
        << "FOS"
        << "x.." << QStringList{full, "recording resumed; 2 chunks not recorded"} << false
        << QString();
}

void RecordingPauseTest::tellsOnceAndResumes() {
    QFETCH(QString, appends);
    QFETCH(QString, boxes);
    QFETCH(QStringList, statuses);
    QFETCH(bool, pausedAtEnd);
    QFETCH(QString, statusAtEnd);
    // Pairs the FailureKind with the errno value passed for one append.
    struct Outcome {
        FailureKind kind;
        int errorNumber;
    };
    const QHash<QChar, Outcome> outcomes{
        {'S', {FailureKind::None, 0}},
        {'F', {FailureKind::DiskNotReady, ENOSPC}},
        {'Q', {FailureKind::DiskNotReady, EDQUOT}},
        {'E', {FailureKind::DiskNotReady, EIO}},
        {'B', {FailureKind::FileAlreadyOpen, EBUSY}},
        {'O', {FailureKind::Other, EBADF}},
    };

    RecordingPause pause;
    QString actualBoxes;
    QStringList actualStatuses;
    for (const QChar letter : appends) {
        // QHash::value returns a default Outcome for a letter missing from the table; every letter
        // used in the rows is present.
        const Outcome outcome = outcomes.value(letter);
        const RecordingPauseStep step = pause.AfterAppend(outcome.kind, outcome.errorNumber);
        actualBoxes += step.showMessage ? QLatin1Char('x') : QLatin1Char('.');
        // An empty status means there is nothing new to tell after this append.
        if (!step.status.isEmpty()) actualStatuses.append(step.status);
    }
    QCOMPARE(actualBoxes, boxes);
    QCOMPARE(actualStatuses, statuses);
    QCOMPARE(pause.IsPaused(), pausedAtEnd);
    // StatusText stays set while paused and is empty once recording has resumed.
    QCOMPARE(pause.StatusText(), statusAtEnd);
}

QTEST_APPLESS_MAIN(RecordingPauseTest)
#include "RecordingPauseTest.moc"
