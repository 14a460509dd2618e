#pragma once

#include "FolderBatch.h"
#include "ProgressSink.h"
#include "RunGuard.h"
#include "ToolApp.h"

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <string>

class CQuestion;
class QWidget;

// A run's state as the window sees it: the latest progress report, and for a folder batch the
// files finished so far, in log order.
struct RunReport {
    int32_t current = 0;
    int32_t total = 1;
    float fraction = 0.0f;
    int32_t filesDone = 0;
};

// The steps every run of a page takes: one run at a time (a refused run does nothing and
// logs nothing), a fresh log, the stop flag, the engine's run on a thread of its own while the
// window goes on serving its events (a box or a picker opened meanwhile does not halt it, and
// the window keeps painting), its reports shown once a frame, and the completion notice.
class CPageRun {
public:
    // The bars take the run's state 30 times a second; the engine sees Stop, or the closing of
    // the window, at its next report.
    static constexpr int kFrameMs = 33;

    // Takes the application's one run and, when it is this one, clears the log.
    CPageRun();
    CPageRun(const CPageRun&) = delete;
    CPageRun& operator=(const CPageRun&) = delete;

    // False when another run was going on: the handler must do nothing.
    bool Owned() const { return m_guard.Owned(); }

    // The engine's work, given a progress sink and a batch observer that any thread may call.
    using Work = std::function<RunResult(IProgressSink& progress, IBatchObserver& observer)>;
    // Clears the stop flag, runs work on a thread of its own and serves the window until it
    // returns. The log lines reach the sink installed now, in order; show sets the page's bars
    // from the run's state once a frame, and once more after work has returned, before
    // anything else is shown. Returns work's result.
    RunResult Execute(const Work& work, const std::function<void(const RunReport&)>& show);

    // Whether the run was asked to stop (Stop, or the closing of the window).
    static bool StopRequested() { return ToolApp()->Stop().Requested(); }

    // The engine's failure lines name the file but not always the cause: the pane adds the
    // reason the command line prints on standard error ("PATH: reason"), when there is one.
    static void LogFailureReason(const std::string& reason);

    // The completion notice, while the page's notice is on.
    static void ShowCompletionNotice(QWidget* owner, CQuestion& notice);

private:
    CRunGuard m_guard;
};
