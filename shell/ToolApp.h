#pragma once

#include <QApplication>
#include <QString>

#include <memory>

class CPreTranslateFilter;
class QDialog;

// The application object: runs the main window modally and offers the services the pages
// call while a run executes on the user-interface thread.
class CToolApp : public QApplication {
public:
    CToolApp(int& argc, char** argv);
    ~CToolApp() override;

    // Runs the main window modally until it closes; returns false, as there is no loop of
    // its own.
    bool InitInstance(QDialog& mainWindow);
    int ExitInstance();

    // Serves the window's pending events without waiting; false when the main window was
    // closed or destroyed during the call.
    bool PumpMessages();
    // The main window reports its closing and its destruction here.
    void NoteMainWindowGoing() { ++m_nMainWindowGoing; }

    // The game's Data folder from its registry entry, mapped into the Wine prefix that holds
    // it, or an empty text.
    QString GetGameDataPath() const;
    // True when path names a folder whose entries can be listed.
    static bool IsDirectory(const QString& path);
    // True when path can be opened for reading as a file.
    static bool FileExists(const QString& path);

    // Set by the Stop button and by closing the main window, cleared when a run begins;
    // while set, every progress callback tells the engine to stop.
    bool m_bStopRequested = false;

private:
    std::unique_ptr<CPreTranslateFilter> m_pKeyFilter;
    unsigned m_nMainWindowGoing = 0;
};

// The current application object.
CToolApp* ToolApp();
