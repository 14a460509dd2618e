#pragma once

#include "ChildDialog.h"
#include "ProgressSink.h"
#include "Registry.h"
#include "RunPump.h"

#include <chrono>
#include <cstdint>

class CPathEdit;
class CRuleListCtrl;
class QAbstractButton;
class QProgressBar;
class QPushButton;

// The "Multi" tab: rewrites every model of a folder into another folder by a list of rules.
// A run goes on on the user-interface thread; the page is the engine's progress sink and
// serves the window's events at every report, so Stop and the window stay usable.
class CMultiPage : public CChildDialog, public IProgressSink {
    Q_OBJECT

public:
    explicit CMultiPage(QWidget* parent = nullptr) : CChildDialog(parent) {
        setObjectName(QStringLiteral("MultiPage"));
    }

    bool Create(int templateId, QWidget* parent);
    void LoadSettings(reg::HKEY key);
    void SaveSettings(reg::HKEY key);

    void OnBrowseSource();
    void OnBrowseDest();
    void OnStart();
    void OnStop();
    void OnSwapFolders();
    void OnAddRule();
    void OnRemoveRule();

    bool OnProgress(int32_t current, int32_t total, float fraction) override;

    // The engine's pause after each rewritten reference, for the engine of each run; a
    // benchmark or a test sets it to zero.
    void SetReferencePause(std::chrono::milliseconds pause) { m_referencePause = pause; }

    CRuleListCtrl* RuleList() const { return m_rules; }

    // Ask before a run whose folder texts are equal ("sd_warn").
    uint32_t m_bWarnSameDir = 1;
    // Ask before creating a missing destination folder ("dc_warn").
    uint32_t m_bWarnCreateDir = 1;
    // Show the completion box after a run that was not stopped ("mcpop").
    uint32_t m_bCompletePopup = 1;

signals:
    // Every setting, the rules included, is to be saved now: a run is about to begin.
    void SaveSettingsRequested();

private:
    void UpdateRemoveButton();
    // False when a confirmation was answered otherwise than Yes; flag takes the box's answer
    // to "Do not show again." after a Yes.
    bool Confirm(const char* caption, const char* text, uint32_t& flag);

    CPathEdit* m_source = nullptr;
    CPathEdit* m_dest = nullptr;
    CRuleListCtrl* m_rules = nullptr;
    QAbstractButton* m_onlyModified = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_contentBar = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_remove = nullptr;
    std::chrono::milliseconds m_referencePause{1};

    // The bars as the latest report left them.
    struct RunProgress {
        int fileTotal = 0;
        int filePosition = 0;
        int contentPosition = 0;
    } m_progress;
    CRunPump m_pump;
};
