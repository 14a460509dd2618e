#pragma once

#include <atomic>

// The request that the run going on stop: set by Stop and by the closing of the main window,
// cleared when a run begins. While it is set every progress report tells the engine to stop;
// the engine reads it from the thread its run goes on.
class CStopFlag {
public:
    void Request() { m_bRequested = true; }
    void Clear() { m_bRequested = false; }
    bool Requested() const { return m_bRequested; }
    // For the run's thread, which reads it at every report.
    const std::atomic<bool>& Flag() const { return m_bRequested; }

private:
    std::atomic<bool> m_bRequested{false};
};
