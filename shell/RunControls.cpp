/*
 * Ties a page's buttons to the application-wide run state through its two signals. A page's
 * Begin() and End() are meant to fall inside the run: End() only notes which button gets the
 * focus, and RunEnded, coming after it, enables the buttons and hands the focus over.
 */
#include "RunControls.h"

#include "ToolApp.h"

#include <QAbstractButton>
#include <QProgressBar>

void CRunControls::Attach(std::vector<QAbstractButton*> runButtons, QAbstractButton* stop) {
    m_runButtons.assign(runButtons.begin(), runButtons.end());
    m_stop = stop;
    CRunState& runs = ToolApp()->Runs();
    connect(&runs, &CRunState::RunBegan, this, &CRunControls::OnRunBegan);
    connect(&runs, &CRunState::RunEnded, this, &CRunControls::OnRunEnded);
}

void CRunControls::OnRunBegan() {
    m_focusAfter = nullptr;
    for (const QPointer<QAbstractButton>& button : m_runButtons) {
        if (button != nullptr) {
            // Read before the button is disabled, as disabling a focused widget takes its focus
            // away.
            if (button->hasFocus()) {
                m_focusAfter = button;
            }
            button->setEnabled(false);
        }
    }
}

void CRunControls::OnRunEnded() {
    for (const QPointer<QAbstractButton>& button : m_runButtons) {
        if (button != nullptr) {
            button->setEnabled(true);
        }
    }
    // Done after the loop above, since a disabled button cannot take the focus.
    if (m_focusAfter != nullptr) {
        m_focusAfter->setFocus();
        m_focusAfter = nullptr;
    }
}

void CRunControls::Begin() {
    if (m_stop != nullptr) {
        m_stop->setEnabled(true);
        m_stop->setFocus();
    }
}

void CRunControls::End() {
    if (m_stop != nullptr) {
        m_stop->setEnabled(false);
    }
    // The button is still disabled here, so it is remembered for OnRunEnded().
    if (!m_runButtons.empty()) {
        m_focusAfter = m_runButtons.front();
    }
}

void CRunControls::StartCount(QProgressBar* bar) {
    bar->setRange(0, 0);
    bar->setValue(0);
}

void CRunControls::ShowCount(QProgressBar* bar, int done, int total) {
    if (bar->maximum() != total) {
        bar->setRange(0, total);
    }
    bar->setValue(done);
}
