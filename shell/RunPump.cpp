#include "RunPump.h"

#include "ToolApp.h"

#include <QWidget>

#include <utility>

CRunPump::CRunPump(std::vector<QWidget*> bars) : m_bars(std::move(bars)) {}

void CRunPump::SetBars(std::vector<QWidget*> bars) {
    m_bars = std::move(bars);
}

void CRunPump::Begin() {
    m_frame.invalidate();
    m_bBusy = false;
}

bool CRunPump::Serve(bool frame) {
    CToolApp* app = ToolApp();
    if ((frame || m_bBusy) && !app->PumpMessages(m_bBusy)) {
        return false;
    }
    return !app->m_bStopRequested;
}

void CRunPump::Hold() {
    // A progress bar draws itself at once at each change of its value.
    for (QWidget* bar : m_bars) {
        bar->setUpdatesEnabled(false);
    }
}

void CRunPump::Release() {
    for (QWidget* bar : m_bars) {
        // Enabling the updates again schedules the drawing instead.
        bar->setUpdatesEnabled(true);
    }
}
