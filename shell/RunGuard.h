#pragma once

#include <QObject>

// One run at a time, for every page: a run started inside another would clear the log of the
// run in progress. The pages' run buttons follow it.
class CRunState : public QObject {
    Q_OBJECT

public:
    bool IsRunning() const { return m_bRunning; }
    // Takes the one run; false while a run goes on.
    bool Begin();
    void End();

signals:
    void RunBegan();
    // A run's handler has unwound: what waited for the run's end may now happen.
    void RunEnded();

private:
    bool m_bRunning = false;
};

// Holds the run for the lifetime of a page's run handler.
class CRunGuard {
public:
    explicit CRunGuard(CRunState& state);
    ~CRunGuard();
    CRunGuard(const CRunGuard&) = delete;
    CRunGuard& operator=(const CRunGuard&) = delete;

    // False when another run was going on: the handler must do nothing.
    bool Owned() const { return m_bOwned; }

private:
    CRunState& m_state;
    bool m_bOwned;
};
