#pragma once

#include <QElapsedTimer>

#include <vector>

class QWidget;

// How a page's progress reports serve the window while a run executes on the user-interface
// thread. The stop flag is read at every report; the window's events are served at every
// report while there are any and at least once a millisecond otherwise, and the bars take the
// run's latest state once a frame. Asking an idle window for events, or drawing, at every
// report would make the window, not the engine, set the pace of a run.
class CRunPump {
public:
    // The bars move 30 times a second.
    static constexpr qint64 kFrameMs = 33;
    // The window's events are served at every report while it has events; once a serving finds
    // none, reports closer together than this to it share it. A click on Stop, or the closing
    // of the window, is seen within this time.
    static constexpr qint64 kIdleServeNs = 1'000'000;

    // bars: the widgets that the page sets from the reports.
    explicit CRunPump(std::vector<QWidget*> bars = {});
    void SetBars(std::vector<QWidget*> bars);

    // A run begins: its first report serves the window.
    void Begin();

    // First thing at every progress report: false when the run must stop, because the window
    // went away while its events were served or the stop flag is set. The events, when due, are
    // served before the flag is read.
    bool GoOn();

    // After a GoOn that was true, with the run's state as this report left it: once a frame,
    // setBars() sets the bars. They are drawn at the next serving, together with the rest of
    // the window, not one by one at every change.
    template <typename SetBars> void Move(SetBars&& setBars) {
        if (!m_moved.isValid() || m_moved.elapsed() >= kFrameMs) {
            m_moved.start();
            Hold();
            setBars();
            Release();
        }
    }

    // The run has returned: setBars() sets the bars' final state, drawn at once, whatever the
    // last frame showed.
    template <typename SetBars> void End(SetBars&& setBars) {
        setBars();
        m_bBusy = true;
        m_moved.invalidate();
    }

private:
    void Hold();
    void Release();

    std::vector<QWidget*> m_bars;
    QElapsedTimer m_served; // the last serving of the events
    // False when the last serving found no events.
    bool m_bBusy = true;
    QElapsedTimer m_moved; // the last moving of the bars
};
