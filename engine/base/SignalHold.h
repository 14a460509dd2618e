#pragma once

#include <csignal>

// Keeps the stop signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) waiting on the calling thread while
// it is held, so that a file taking its name and the log line that says so happen together: a
// signal comes before both or after both. Threads started while it is held inherit the mask
// and never take those signals.
class CSignalHold {
public:
    CSignalHold() = default;
    explicit CSignalHold(bool hold) {
        if (hold) {
            Hold();
        }
    }
    ~CSignalHold() { Release(); }
    CSignalHold(const CSignalHold&) = delete;
    CSignalHold& operator=(const CSignalHold&) = delete;

    void Hold();
    // The signals that came meanwhile are taken now.
    void Release();

private:
    bool m_bHeld = false;
    sigset_t m_previous{};
};
