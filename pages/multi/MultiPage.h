#pragma once

#include "Page.h"
#include "Registry.h"
#include "ReplacementRule.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class CPathEdit;
class CRuleListCtrl;
class QAbstractButton;
class QProgressBar;
class QPushButton;

struct RunReport;

// The "Multi" tab: rewrites every model of a folder (and its sub-folders, when asked) into
// another folder by a list of rules, with the folder batch's jobs on a thread of its own, or
// shows what such a run would do without writing anything.
class CMultiPage : public CPage {
    Q_OBJECT

public:
    explicit CMultiPage(QWidget* parent = nullptr) : CPage(parent) {
        setObjectName(QStringLiteral("MultiPage"));
    }

    bool Create(int templateId, QWidget* parent) override;
    void LoadSettings(reg::HKEY key) override;
    void SaveSettings(reg::HKEY key) override;

    void OnBrowseSource();
    void OnBrowseDest();
    void OnStart();
    // The whole run with its log, nothing written or created.
    void OnPreview();
    void OnStop();
    void OnSwapFolders();
    void OnAddRule();
    void OnRemoveRule();

    // The engine's pause after each rewritten reference, for the engine of each run; a
    // benchmark or a test sets it to zero.
    void SetReferencePause(std::chrono::milliseconds pause) { m_referencePause = pause; }
    // The jobs of each run; 0, the default, takes the folder batch's default number.
    void SetJobs(int jobs) { m_nJobs = jobs; }

    CRuleListCtrl* RuleList() const { return m_rules; }

    // Ask before a run whose folder texts are equal ("sd_warn").
    uint32_t m_bWarnSameDir = 1;
    // Ask before creating a missing destination folder ("dc_warn").
    uint32_t m_bWarnCreateDir = 1;
    // Show the completion box after a run that was not stopped ("mcpop").
    uint32_t m_bCompletePopup = 1;

private:
    void UpdateRemoveButton();
    void Run(bool preview);
    // The checked, complete rows as rules, as the run takes them.
    std::vector<ReplacementRule> CollectRules() const;
    // Whether the two folder texts name the same folder, whatever their spelling.
    bool SameFolder(const std::string& source, const std::string& dest) const;
    void ShowProgress(const RunReport& report);
    // False when a confirmation was answered otherwise than Yes; flag takes the box's answer
    // to "Do not show again." after a Yes.
    bool Confirm(const char* caption, const char* text, uint32_t& flag);

    CPathEdit* m_source = nullptr;
    CPathEdit* m_dest = nullptr;
    CRuleListCtrl* m_rules = nullptr;
    QAbstractButton* m_onlyModified = nullptr;
    QAbstractButton* m_recurse = nullptr;
    QAbstractButton* m_noCase = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_contentBar = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_preview = nullptr;
    QPushButton* m_remove = nullptr;
    std::chrono::milliseconds m_referencePause{1};
    int m_nJobs = 0;
};
