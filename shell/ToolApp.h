#pragma once

#include <QApplication>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

class CPreTranslateFilter;
class CToolApp;
class QDialog;

// The current application object.
CToolApp* ToolApp();

// The application object: runs the main window modally and offers the services the pages
// call while a run executes on the user-interface thread.
class CToolApp : public QApplication {
    Q_OBJECT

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
    // The same; foundEvents tells whether there was anything to serve.
    bool PumpMessages(bool& foundEvents);
    // The main window reports its closing and its destruction here.
    void NoteMainWindowGoing() { ++m_nMainWindowGoing; }

    // The game's Data folder from its registry entry, mapped into the Wine prefix that holds
    // it, or an empty text.
    QString GetGameDataPath() const;
    // True when path names a folder whose entries can be listed.
    static bool IsDirectory(const QString& path);
    // The same for a path given as the system's bytes.
    static bool IsDirectory(const std::string& path);
    // True when path names a regular file that can be opened for reading; never blocks (a
    // saved path naming a pipe is no file).
    static bool FileExists(const QString& path);
    static bool FileExists(const std::string& path);

    // Set by the Stop button and by closing the main window, cleared when a run begins;
    // while set, every progress callback tells the engine to stop. The engine reads it from
    // the thread the run goes on.
    std::atomic<bool> m_bStopRequested{false};

    // One run at a time, for both pages: a run started inside another's progress pump would
    // clear the log of the run in progress. BeginRun is false while a run goes on.
    bool IsRunning() const { return m_bRunning; }
    bool BeginRun();
    void EndRun();

signals:
    // A run's handler has unwound: what waited for the run's end may now happen.
    void RunEnded();

private:
    std::unique_ptr<CPreTranslateFilter> m_pKeyFilter;
    unsigned m_nMainWindowGoing = 0;
    bool m_bRunning = false;
};

// Holds the application's run for the lifetime of a page's run handler.
class CRunGuard {
public:
    CRunGuard() : m_bOwned(ToolApp()->BeginRun()) {}
    ~CRunGuard() {
        if (m_bOwned) {
            ToolApp()->EndRun();
        }
    }
    CRunGuard(const CRunGuard&) = delete;
    CRunGuard& operator=(const CRunGuard&) = delete;

    // False when another run was going on: the handler must do nothing.
    bool Owned() const { return m_bOwned; }

private:
    bool m_bOwned;
};
