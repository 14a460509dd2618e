/*
 * Takes two CRunGuard objects on one CRunState and checks that the nested one is refused, so that
 * the pair together gives one begin signal and one end signal.
 */
#include "GuiTest.h"

#include "RunGuard.h"

#include <QSignalSpy>

class RunGuardTest : public QObject {
    Q_OBJECT

private slots:
    void oneRunAtATime() {
        CRunState state;
        QSignalSpy began(&state, &CRunState::RunBegan);
        QSignalSpy ended(&state, &CRunState::RunEnded);
        QVERIFY(!state.IsRunning());
        {
            CRunGuard outer(state);
            QVERIFY(outer.Owned());
            QVERIFY(state.IsRunning());
            {
                CRunGuard nested(state);
                QVERIFY(!nested.Owned());
            }
            // A refused guard must not end the run it did not own.
            QVERIFY(state.IsRunning());
            // The nested guard is already destroyed here, so a count of 1 would mean that it had
            // ended the outer run.
            QCOMPARE(ended.size(), 0);
        }
        QVERIFY(!state.IsRunning());
        QCOMPARE(began.size(), 1);
        QCOMPARE(ended.size(), 1);
    }
};

VARNHOLD_GUI_TEST_MAIN(RunGuardTest)
#include "RunGuardTest.moc"
