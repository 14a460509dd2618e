#pragma once

#include "CheckListView.h"
#include "Page.h"
#include "Question.h"
#include "Registry.h"
#include "RunControls.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCheckListModel;
class CPageRun;
struct FixPlan;
struct FixSummary;
struct FixWriteOptions;
struct Mo2Instance;

class CPathEdit;
class QAbstractButton;
class QComboBox;
class QModelIndex;
class QProgressBar;
class QPushButton;

class QTreeView;
struct RunReport;

// The "Check" tab: finds the texture paths of a Data folder's models that lead nowhere, as
// the game looks them up (or of the Data folder a Mod Organizer 2 instance's selected profile
// makes, when the folder is an instance: the list then names each model's mod), with the texture
// check on a thread of its own. Double-clicking a row asks for its model to be opened where its
// paths can be given new values; a model inside an archive is first extracted to its loose path
// under the Data folder, after a question. "Fix..." writes the proposals of the selected rows (of
// every row when none is selected) into a folder of their own: the plan first, then, after a
// question, the models, with the engine's fix on the run thread.
class CCheckPage : public CPage {
    Q_OBJECT

public:
    explicit CCheckPage(QWidget* parent = nullptr);
    ~CCheckPage() override;

    bool Create(int templateId, QWidget* parent) override;
    // The folder ("data_dir", default: the game's Data folder), an instance's profile
    // ("profile"), "Missing only" ("missing_only"), the folder the last fix went to ("fix_dir")
    // and the questions before extracting a model ("extract_warn"), before opening the loose
    // file an archived model has already ("loose_warn") and before writing a fix ("fix_warn"),
    // under the subkey "check".
    void LoadSettings(reg::HKEY key) override;

    void OnBrowse();
    void OnStart();
    void OnStop();
    void OnFix();
    void OnActivated(const QModelIndex& index);
    // Enter on the list opens its current row as a double-click does; otherwise Enter and
    // Escape go nowhere, as on every page.
    bool PreTranslateMessage(QEvent* event) override;

    QTreeView* List() const { return m_list; }

private:
    friend struct PageAccess; // the window tests' view of the questions

    void ShowProgress(const RunReport& report);
    // Lists the profiles of the instance the folder names, its selected one current; empty
    // and disabled when the folder is no instance.
    void ListProfiles();
    // The folder of the layer a model of the last check lies in: the Data folder without an
    // instance.
    std::string LayerFolder(const std::string& layer) const;
    // Enabled while no run goes on and the last completed check has a proposal among the rows
    // a fix goes over.
    void UpdateFixButton();
    // Why the fixes may not go to folder, as a log line; empty when they may.
    std::string FixFolderRefusal(const std::string& folder) const;
    // The engine's fix of plans into folder on the run's thread, with the bar and Stop; true
    // when it got to its end.
    bool RunFix(CPageRun& run, const std::vector<FixPlan>& plans, const std::string& folder,
                const FixWriteOptions& options, FixSummary& summary);

    CPathEdit* m_folder = nullptr;
    CCheckListView* m_list = nullptr;
    QAbstractButton* m_missingOnly = nullptr;
    QAbstractButton* m_fix = nullptr;
    QComboBox* m_profile = nullptr;
    QProgressBar* m_bar = nullptr;
    CRunControls m_controls;
    CQuestion m_extract;
    CQuestion m_openLoose;
    CQuestion m_writeFix;
    std::string m_fixFolder; // the folder last chosen for a fix
    // The folder the last check went over, and whether that check completed.
    std::string m_checkedFolder;
    bool m_bChecked = false;
    // Engine types stay out of this header, which moc reads.
    std::unique_ptr<CCheckListModel> m_rows;
    // The instance the last check went over; null when it went over a plain Data folder.
    std::unique_ptr<Mo2Instance> m_instance;
};
