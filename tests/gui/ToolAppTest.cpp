#include "GuiTest.h"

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
