/*
 * Checks that the buttons that start work go off together while a run is on and come back once it
 * is over. One test holds a CRunGuard itself, with no work behind it, and goes through the whole
 * button table; the other starts a real Multi run on twenty small files and looks at the buttons
 * from a timer that fires while the run is on.
 */
#include "GuiTest.h"

#include "CheckPage.h"
#include "ControlIds.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "MultiPage.h"
#include "NifFixture.h"
#include "PageAccess.h"
#include "PathEdit.h"
#include "RuleListCtrl.h"
#include "SinglePage.h"

#include <QAbstractButton>
#include <QDir>
#include <QTimer>

#include <chrono>

namespace {

// The run buttons of the three tabs, by page and control id.
struct RunButton {
    const char* page;
    int id;
};

// The first test walks this table before, during and after a run. A new button that starts a run
// is covered only once it has a row here.
constexpr RunButton kRunButtons[] = {
    {"MultiPage", IDC_MULTI_START},     {"MultiPage", IDC_MULTI_PREVIEW},
    {"SinglePage", IDC_SINGLE_REPLACE}, {"SinglePage", IDC_SINGLE_SOURCE_BROWSE},
    {"CheckPage", IDC_CHECK_START},
};

struct Window {
    Window() {
        window.show();
        log = window.findChild<CLogEdit*>();
    }
    QAbstractButton* Button(const RunButton& button) const {
        return GetDlgItemAs<QAbstractButton>(window.findChild<QWidget*>(QLatin1String(button.page)),
                                             button.id);
    }
    // Joins the text on show with the text still waiting, so a line that was logged but not yet
    // displayed counts as written too.
    QString Log() const { return log->WindowText() + log->PendingText(); }

    CMainDlg window;
    CLogEdit* log = nullptr;
};

} // namespace

class RunControlsTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test and stops it at once if the temporary directory could not be made.
    void init() { QVERIFY(m_dir.isValid()); }

    // While any run goes on, no tab offers a button that would start another: the buttons are
    // off, and clicking them starts nothing and writes nothing.
    void runButtonsOfEveryTabAreOffDuringARun() {
        Window w;
        for (const RunButton& button : kRunButtons) {
            QVERIFY2(w.Button(button)->isEnabled(), button.page);
        }
        {
            // The guard's scope is the run: the buttons are checked inside the braces, and leaving
            // them ends the run, so the last loop finds the buttons on again.
            CRunGuard other(ToolApp()->Runs());
            QVERIFY(other.Owned());
            const QString before = w.Log();
            for (const RunButton& button : kRunButtons) {
                const QString where = QStringLiteral("%1 %2").arg(button.page).arg(button.id);
                QVERIFY2(!w.Button(button)->isEnabled(), qPrintable(where));
                QTest::mouseClick(w.Button(button), Qt::LeftButton);
            }
            QCOMPARE(w.Log(), before);
        }
        for (const RunButton& button : kRunButtons) {
            QVERIFY2(w.Button(button)->isEnabled(), button.page);
        }
    }

    // A Multi run: the Check tab's Start is off while it goes on, the Multi tab's Stop on.
    void aRealRunTurnsTheOtherTabsOff() {
        const QDir root(m_dir.path());
        QVERIFY(root.mkpath(QStringLiteral("src")) && root.mkpath(QStringLiteral("dst")));
        std::string model;
        for (int i = 0; i < 20; ++i) {
            // Each file gets the same 20 references, 400 over the 20 files, so that the run lasts
            // long enough to be watched.
            model += fixture::Filler(6) + fixture::Ref("textures\\a" + std::to_string(i) + ".dds");
        }
        for (int i = 0; i < 20; ++i) {
            QFile file(root.filePath(QStringLiteral("src/m%1.nif").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(model.data(), static_cast<qint64>(model.size()));
        }
        Window w;
        auto* multi = w.window.findChild<CMultiPage*>();
        PageAccess::Completion(*multi).SetValue(0);
        multi->SetReferencePause(std::chrono::milliseconds(1));
        multi->SetJobs(1);
        GetDlgItemAs<CPathEdit>(multi, IDC_MULTI_SOURCE)->setText(root.filePath("src"));
        GetDlgItemAs<CPathEdit>(multi, IDC_MULTI_DEST)->setText(root.filePath("dst"));
        multi->RuleList()->Model().AppendRow(RuleRow{QStringLiteral("textures\\"),
                                                     QStringLiteral("tex\\"),
                                                     QStringLiteral("Beginning"), true});
        QAbstractButton* checkStart = w.Button({"CheckPage", IDC_CHECK_START});
        QAbstractButton* multiStop = GetDlgItemAs<QAbstractButton>(multi, IDC_MULTI_STOP);
        bool seen = false;
        bool offDuring = false;
        QTimer during;
        // With an interval of 0 the timer fires whenever events are handled. The click below
        // returns only when the run is over, so the timer can see it only because the run handles
        // events as it goes.
        during.setInterval(0);
        connect(&during, &QTimer::timeout, this, [&] {
            // Waits until Stop is on as well, and records the Check button only at that first
            // sight. Keeping seen apart from offDuring tells a run that was never caught from a
            // button that stayed on.
            if (!seen && ToolApp()->Runs().IsRunning() && multiStop->isEnabled()) {
                seen = true;
                offDuring = !checkStart->isEnabled();
            }
        });
        during.start();
        QTest::mouseClick(w.Button({"MultiPage", IDC_MULTI_START}), Qt::LeftButton);
        during.stop();
        QVERIFY(seen);
        QVERIFY(offDuring);
        QVERIFY(checkStart->isEnabled());
        QVERIFY(!multiStop->isEnabled());
        // One file written for each of the 20 read: the run went through to its end and was not
        // cut short.
        QCOMPARE(QDir(root.filePath("dst")).entryList(QDir::Files).size(), 20);
    }

private:
    QTemporaryDir m_dir;
};

VARNHOLD_GUI_TEST_MAIN(RunControlsTest)
#include "RunControlsTest.moc"
