#pragma once

#include "Page.h"
#include "Question.h"
#include "Registry.h"
#include "ReplacementRule.h"
#include "RunControls.h"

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
    explicit CMultiPage(QWidget* parent = nullptr) : CPage(nullptr, parent) {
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

private:
    friend struct PageAccess; // the window tests' view of the questions

    void UpdateRemoveButton();
    void Run(bool preview);
    // The checked, complete rows as rules, as the run takes them.
    std::vector<ReplacementRule> CollectRules() const;
    // Whether the two folder texts name the same folder, whatever their spelling.
    bool SameFolder(const std::string& source, const std::string& dest) const;
    void ShowProgress(const RunReport& report);

    CPathEdit* m_source = nullptr;
    CPathEdit* m_dest = nullptr;
    CRuleListCtrl* m_rules = nullptr;
    QAbstractButton* m_onlyModified = nullptr;
    QAbstractButton* m_recurse = nullptr;
    QAbstractButton* m_noCase = nullptr;
    QProgressBar* m_fileBar = nullptr;
    QProgressBar* m_contentBar = nullptr;
    QPushButton* m_remove = nullptr;
    CRunControls m_controls;
    // Before a run whose folder texts name the same folder ("sd_warn").
    CQuestion m_sameFolder;
    // Before creating a missing destination folder ("dc_warn").
    CQuestion m_createFolder;
    // After a run that was neither stopped nor a preview ("mcpop").
    CQuestion m_completion;
    std::chrono::milliseconds m_referencePause{1};
    int m_nJobs = 0;
};
