/*
 * A guard that was refused the run never ends it, so a nested handler leaves the outer run going.
 */
#include "RunGuard.h"

bool CRunState::Begin() {
    if (m_bRunning) {
        return false;
    }
    m_bRunning = true;
    emit RunBegan();
    return true;
}

void CRunState::End() {
    m_bRunning = false;
    emit RunEnded();
}

CRunGuard::CRunGuard(CRunState& state) : m_state(state), m_bOwned(state.Begin()) {}

CRunGuard::~CRunGuard() {
    if (m_bOwned) {
        m_state.End();
    }
}
