#include "GuiTest.h"

#include "MainDlg.h"
#include "Registry.h"

#include <QDialog>
#include <QFile>
#include <QTimer>

class ToolAppTest : public QObject {
    Q_OBJECT

private slots:
    void pumpWithNothingPendingGoesOn() { QVERIFY(ToolApp()->PumpMessages()); }

    void pumpServesPendingEvents() {
        bool served = false;
        QTimer::singleShot(0, this, [&served] { served = true; });
        QVERIFY(ToolApp()->PumpMessages());
        QVERIFY(served);
    }

    // A window closing while the pump serves its events stops the run that pumped.
    void pumpReportsAClosingMainWindow() {
        QTimer::singleShot(0, this, [] { ToolApp()->NoteMainWindowGoing(); });
        QVERIFY(!ToolApp()->PumpMessages());
        QVERIFY(ToolApp()->PumpMessages());
    }

    // Closing the main window while a run pumps: the run is told to stop.
    void pumpReportsTheMainWindowClosing() {
        CMainDlg window(nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ToolApp()->m_bStopRequested = false;
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        QVERIFY(!ToolApp()->PumpMessages());
        QVERIFY(ToolApp()->m_bStopRequested);
    }

    // The game installed in a Wine prefix: its Windows path is found in the prefix's
    // system.reg and mapped into the prefix's C: drive.
    void gameDataFolderInsideTheWinePrefix() {
        QTemporaryDir prefix;
        QFile system(prefix.filePath(QStringLiteral("system.reg")));
        QVERIFY(system.open(QIODevice::WriteOnly));
        system.write("WINE REGISTRY Version 2\n\n"
                     "[Software\\\\Wow6432Node\\\\Bethesda Softworks\\\\Oblivion] 1700000000\n"
                     "\"Installed Path\"=\"C:\\\\Games\\\\Oblivion\\\\\"\n");
        system.close();
        const reg::RegistryFiles saved = reg::GetRegistryFiles();
        reg::SetRegistryFiles({"", QFile::encodeName(system.fileName()).toStdString()});
        const QString found = ToolApp()->GetGameDataPath();
        reg::SetRegistryFiles(saved);
        QCOMPARE(found, prefix.filePath(QStringLiteral("drive_c/Games/Oblivion/Data")));
    }

    void oneRunAtATime() {
        QVERIFY(!ToolApp()->IsRunning());
        {
            CRunGuard outer;
            QVERIFY(outer.Owned());
            QVERIFY(ToolApp()->IsRunning());
            {
                CRunGuard nested;
                QVERIFY(!nested.Owned());
            }
            // A refused guard must not end the run it did not own.
            QVERIFY(ToolApp()->IsRunning());
        }
        QVERIFY(!ToolApp()->IsRunning());
    }

    void pathTests() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("rock.nif"));
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(CToolApp::IsDirectory(dir.path()));
        QVERIFY(!CToolApp::IsDirectory(file));
        QVERIFY(!CToolApp::IsDirectory(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(CToolApp::FileExists(file));
        QVERIFY(!CToolApp::FileExists(dir.path()));
        QVERIFY(!CToolApp::FileExists(dir.filePath(QStringLiteral("missing"))));
    }
};

VARNHOLD_GUI_TEST_MAIN(ToolAppTest)
#include "ToolAppTest.moc"
