#pragma once

#include "RunGuard.h"
#include "StopFlag.h"

#include <QApplication>

#include <memory>

class CPreTranslateFilter;
class CToolApp;
class QDialog;

// The current application object.
CToolApp* ToolApp();

// The application object: runs the main window modally, offers every window the key
// pre-translation, and holds the state the pages share: the one run and the stop request.
class CToolApp : public QApplication {
    Q_OBJECT

public:
    CToolApp(int& argc, char** argv);
    ~CToolApp() override;

    // Runs the main window modally until it closes; returns false, as there is no loop of
    // its own.
    bool InitInstance(QDialog& mainWindow);
    int ExitInstance();

    CRunState& Runs() { return m_runs; }
    CStopFlag& Stop() { return m_stop; }

private:
    std::unique_ptr<CPreTranslateFilter> m_pKeyFilter;
    CRunState m_runs;
    CStopFlag m_stop;
};
