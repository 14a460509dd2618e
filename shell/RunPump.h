#pragma once

#include <QElapsedTimer>

#include <vector>

class QWidget;

// How a page's progress reports serve the window while a run executes on the user-interface
// thread. The stop flag is read at every report. Once a frame the bars take the run's latest
// state and the window's events are served, so that the bars and the log pane are drawn in
// one pass; between frames the events are served at every report for as long as the window
// has any. Asking an idle window for events, or drawing, at every report would make the
// window, not the engine, set the pace of a run.
class CRunPump {
public:
    // The bars move 30 times a second; a click on Stop, or the closing of the window, is seen
    // within this time.
    static constexpr qint64 kFrameMs = 33;

    // bars: the widgets that the page sets from the reports.
    explicit CRunPump(std::vector<QWidget*> bars = {});
    void SetBars(std::vector<QWidget*> bars);

    // A run begins: its first report is a frame.
    void Begin();

    // At every progress report, once the page has noted the run's state: false when the run
    // must stop, because the window went away while its events were served or the stop flag
    // is set. At a frame, setBars() sets the bars first; they are drawn by the serving that
    // follows, together with the rest of the window, not one by one at every change.
    template <typename SetBars> bool Report(SetBars&& setBars) {
        const bool frame = !m_frame.isValid() || m_frame.elapsed() >= kFrameMs;
        if (frame) {
            m_frame.start();
            Hold();
            setBars();
            Release();
        }
        return Serve(frame);
    }

    // The run has returned: setBars() sets the bars' final state, drawn at once, whatever the
    // last frame showed.
    template <typename SetBars> void End(SetBars&& setBars) {
        setBars();
        m_frame.invalidate();
        m_bBusy = false;
    }

private:
    void Hold();
    void Release();
    bool Serve(bool frame);

    std::vector<QWidget*> m_bars;
    QElapsedTimer m_frame; // the last frame
    // True when the last serving found events.
    bool m_bBusy = false;
};
