/*
 * Runs a page's work on a second thread while the window's thread keeps serving events. The
 * constructor takes the run guard and clears the log only if it got it. Execute then hands the
 * work a channel that serves as progress sink, batch observer and log sink. The work's calls store
 * their data there under one mutex, and a timer on the window's thread collects it each frame for
 * the bars and the pane. The stop flag goes the other way, as the result of OnProgress.
 */
#include "PageRun.h"

#include "Log.h"
#include "Question.h"

#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Where the run's thread leaves its reports and log lines for the window's thread.
class CRunChannel : public IProgressSink, public IBatchObserver, public ILogSink {
public:
    explicit CRunChannel(const std::atomic<bool>& stop) : m_stop(stop) {}

    bool OnProgress(int32_t current, int32_t total, float fraction) override {
        {
            const std::lock_guard lock(m_mutex);
            m_report.current = current;
            m_report.total = total;
            m_report.fraction = fraction;
        }
        // False asks the engine to stop. The flag is atomic, so it is read without the lock.
        return !m_stop.load();
    }
    void OnFileBegin(int32_t, int32_t total, const std::string&) override {
        const std::lock_guard lock(m_mutex);
        m_report.total = total;
    }
    void OnFileEnd(int32_t index) override {
        const std::lock_guard lock(m_mutex);
        // The index counts from 0, so the end of file 0 gives one file done.
        m_report.filesDone = index + 1;
    }
    void Append(const char* text) override {
        const std::lock_guard lock(m_mutex);
        m_strPending += text;
    }
    void AppendTextureText(const char* text) override {
        const std::lock_guard lock(m_mutex);
        HoldTextureText(m_strPending, text);
    }
    // Lines still waiting are dropped here and the flag is kept for Deliver, which clears the sink
    // before it appends what came after.
    void Clear() override {
        const std::lock_guard lock(m_mutex);
        m_strPending.clear();
        m_bCleared = true;
    }

    // On the window's thread: passes the lines on to sink and gives the state.
    RunReport Deliver(ILogSink* sink) {
        std::string text;
        bool cleared = false;
        RunReport report;
        {
            // The text is swapped out under the lock but passed on after it is released, so a slow
            // pane does not hold up the run's thread.
            const std::lock_guard lock(m_mutex);
            text.swap(m_strPending);
            cleared = m_bCleared;
            m_bCleared = false;
            report = m_report;
        }
        if (sink != nullptr) {
            if (cleared) {
                sink->Clear();
            }
            AppendHeldText(*sink, text);
        }
        return report;
    }

private:
    std::mutex m_mutex;
    RunReport m_report;
    std::string m_strPending;
    bool m_bCleared = false;
    const std::atomic<bool>& m_stop;
};

} // namespace

CPageRun::CPageRun() : m_guard(ToolApp()->Runs()) {
    if (m_guard.Owned()) {
        ClearLog();
    }
}

RunResult CPageRun::Execute(const Work& work, const std::function<void(const RunReport&)>& show) {
    CStopFlag& stop = ToolApp()->Stop();
    // Cleared before the thread starts, or a stop asked of an earlier run would end this one at
    // its first report.
    stop.Clear();
    CRunChannel channel(stop.Flag());
    // The run's lines reach the pane through the channel; what this thread logs meanwhile goes
    // to the pane at once.
    ILogSink* pane = CurrentLogSink();
    const auto frame = [&] { show(channel.Deliver(pane)); };
    QEventLoop loop;
    QTimer frames;
    frames.setInterval(kFrameMs);
    QObject::connect(&frames, &QTimer::timeout, &loop, frame);
    RunResult result = RunFailed;
    std::thread runner([&] {
        const CThreadLogSink log(&channel);
        result = work(channel, channel);
        // Queued, so that a run ending before loop.exec() still ends the loop: a direct quit()
        // would be lost then.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    frames.start();
    // Boxes opened meanwhile run loops of their own inside this one; the run goes on.
    loop.exec();
    // The thread uses this function's locals by reference, so it must end before they go. After
    // the join, result can be read without a lock.
    runner.join();
    frames.stop();
    frame();
    return result;
}

void CPageRun::LogFailureReason(const std::string& reason) {
    if (!reason.empty()) {
        LogPrintf("%s\n", reason.c_str());
    }
}

void CPageRun::ShowCompletionNotice(QWidget* owner, CQuestion& notice) {
    notice.Tell(owner, QStringLiteral("Tarrow"),
                QStringLiteral("Operation completed sucessfully."));
}
