#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

class QAbstractButton;
class QProgressBar;

// The buttons of a page's runs. While a run of any page goes on, the page's run buttons are
// disabled, so that nothing is offered that could not start; Stop is enabled, and has the
// focus, only while the page's own run goes on, and the first run button takes the focus back
// once that run has ended.
class CRunControls : public QObject {
public:
    // Follows the application's runs from now on; stop may be null (a page without Stop).
    void Attach(std::vector<QAbstractButton*> runButtons, QAbstractButton* stop);

    // The page's own run begins and ends.
    void Begin();
    void End();

    // A bar counting files or models: busy until the first report gives the total.
    static void StartCount(QProgressBar* bar);
    static void ShowCount(QProgressBar* bar, int done, int total);

private:
    void OnRunBegan();
    void OnRunEnded();

    std::vector<QPointer<QAbstractButton>> m_runButtons;
    QPointer<QAbstractButton> m_stop;
    // The run button that had the focus when a run began, or the first one after the page's
    // own run: it takes the focus when the run has ended.
    QPointer<QAbstractButton> m_focusAfter;
};
