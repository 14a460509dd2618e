/*
 * Runs the texture check and the fix that can follow it. OnStart reads the folder, and the
 * instance behind it if there is one, and lets the engine check it on the run's thread; the rows
 * come back through a locked collector into m_rows, which the list shows. OnFix turns these rows
 * into plans, goes through them once to count and, after a question, once more to write.
 * m_bChecked, m_checkedFolder, m_instance and m_rows together describe the last check, so they
 * change together in OnStart. Activating a row opens its model, taking it out of its archive first
 * where needed.
 */
#include "CheckPage.h"

#include "ArchiveExtract.h"
#include "CaseFoldedPath.h"
#include "CheckListModel.h"
#include "CheckListView.h"
#include "FixInto.h"
#include "FixPlan.h"
#include "FixWrite.h"
#include "FolderBatch.h"
#include "GameSettingsFiles.h"
#include "Log.h"
#include "ModOrganizer.h"
#include "PageRun.h"
#include "PathEdit.h"
#include "PathPicker.h"
#include "PathServices.h"
#include "Paths.h"
#include "ShownName.h"
#include "TextBytes.h"
#include "ToolApp.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace reg;

namespace {

// Each entry is a control, its horizontal anchor and its vertical one. Only the list stretches
// both ways, so the row of buttons and the bar below it have to follow the bottom edge.
constexpr LayoutAnchor kAnchors[] = {
    {IDC_CHECK_FOLDER_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_CHECK_FOLDER, ANCHOR_STRETCH, ANCHOR_FIXED},
    {IDC_CHECK_BROWSE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_CHECK_LIST_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_CHECK_PROFILE_LABEL, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_CHECK_PROFILE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_CHECK_LIST, ANCHOR_STRETCH, ANCHOR_STRETCH},
    {IDC_CHECK_PROGRESS, ANCHOR_STRETCH, ANCHOR_FOLLOW_END},
    {IDC_CHECK_START, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_CHECK_STOP, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_CHECK_MISSING_ONLY, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_CHECK_FIX, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
};

// The page's own key under the window's settings key.
constexpr char kSettingsKey[] = "check";

// Takes each model's rows on the check's thread; the window takes them over once a frame.
class CRowCollector : public ICheckObserver {
public:
    // One row per texture, each with its model, so a row can be planned or opened without looking
    // anything else up. A model without textures adds no row. The lock is needed because Take
    // empties the same vector from the window's thread.
    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        const std::lock_guard lock(m_mutex);
        for (const CheckedTexture& texture : textures) {
            m_pending.push_back({model, texture});
        }
    }
    // The exchange leaves an empty vector behind, so a row is handed over once. The lock covers
    // the swap alone; the slower appending to the list happens after it and does not hold up the
    // check.
    std::vector<CCheckListModel::Row> Take() {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_pending, {});
    }

private:
    std::mutex m_mutex;
    std::vector<CCheckListModel::Row> m_pending;
};

using Row = CCheckListModel::Row;

// The rows a fix goes over: the selected ones, else every row of the last check; in the check's
// order, so that the rows of one model stay together.
std::vector<const Row*> RowsToFix(const CCheckListModel& rows, const QTreeView& list) {
    // Selection ranges come in the order of selecting and may overlap or share rows, so the row
    // numbers are gathered first and put right below. Selecting rows 5 to 6 and then row 2 gives
    // 5, 6, 2 here and 2, 5, 6 after the sort.
    std::vector<int> selected;
    for (const QItemSelectionRange& range : list.selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            selected.push_back(row);
        }
    }
    std::vector<const Row*> chosen;
    // Without a selection the rows come from All() and not by their place in the list. The
    // pointers lead into the model's own rows, so they are for use at once, before a new check
    // clears them.
    if (selected.empty()) {
        for (const Row& row : rows.All()) {
            chosen.push_back(&row);
        }
        return chosen;
    }
    std::sort(selected.begin(), selected.end());
    // std::unique drops only neighbours that are equal, so it has to come after the sort.
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    for (const int row : selected) {
        if (const Row* shown = rows.Shown(row)) {
            chosen.push_back(shown);
        }
    }
    return chosen;
}

// One plan per model among rows, in their order; the paths that lead nowhere without a
// proposal are counted in unfixed.
std::vector<FixPlan> PlanRows(const std::vector<const Row*>& rows, size_t& unfixed) {
    // Cuts the rows into stretches with the same model path and name. The rows A, A, B give first
    // = 0, next = 2 for A, then first = 2, next = 3 for B. A model whose rows did not stand
    // together would get a plan for each stretch, which is why RowsToFix keeps the check's order.
    std::vector<FixPlan> plans;
    for (size_t first = 0; first < rows.size();) {
        const CheckedModel& model = rows[first]->model;
        std::vector<const CheckedTexture*> textures;
        size_t next = first;
        // The row at first always matches itself, so next ends up beyond first and the outer loop
        // moves on each time.
        for (; next < rows.size() && rows[next]->model.path == model.path &&
               rows[next]->model.name == model.name;
             ++next) {
            textures.push_back(&rows[next]->texture);
        }
        FixPlan plan = PlanFix(model, textures, unfixed);
        // A plan with nothing to change is dropped, but what PlanFix added to unfixed for it stays
        // counted.
        if (!plan.table.empty()) {
            plans.push_back(std::move(plan));
        }
        first = next;
    }
    return plans;
}

// "1 model", "2 models".
QString Counted(size_t count, const char* one, const char* many) {
    // Zero takes the plural, as in "0 models".
    return QStringLiteral("%1 %2").arg(count).arg(WordsText(count == 1 ? one : many));
}

} // namespace

CCheckPage::CCheckPage(QWidget* parent)
    : CPage(kSettingsKey, parent), m_rows(std::make_unique<CCheckListModel>()) {
    setObjectName(QStringLiteral("CheckPage"));
}

// Defined here, where CCheckListModel and Mo2Instance are complete types: the header only declares
// them, and unique_ptr needs the whole type to delete it.
CCheckPage::~CCheckPage() = default;

// The order matters: the controls are made first, then looked up, then given to the settings and
// connected. False when the template could not be made into controls; the members then stay null
// and the page cannot be used.
bool CCheckPage::Create(int templateId, QWidget* parent) {
    // Makes the controls that need a class of their own; a null return leaves the control to
    // CreateFromTemplate.
    const bool created = CreateFromTemplate(templateId, parent, kAnchors,
                                            [](const DialogItem& item, QWidget* page) -> QWidget* {
                                                if (item.id == IDC_CHECK_LIST) {
                                                    return new CCheckListView(page);
                                                }
                                                if (item.id == IDC_CHECK_PROFILE) {
                                                    return new QComboBox(page);
                                                }
                                                if (item.id != IDC_CHECK_FOLDER) {
                                                    return nullptr;
                                                }
                                                return CPathEdit::ForFolders(page);
                                            });
    if (!created) {
        return false;
    }
    m_folder = GetDlgItemAs<CPathEdit>(this, IDC_CHECK_FOLDER);
    m_list = GetDlgItemAs<CCheckListView>(this, IDC_CHECK_LIST);
    m_missingOnly = GetDlgItemAs<QAbstractButton>(this, IDC_CHECK_MISSING_ONLY);
    m_bar = GetDlgItemAs<QProgressBar>(this, IDC_CHECK_PROGRESS);
    m_profile = GetDlgItemAs<QComboBox>(this, IDC_CHECK_PROFILE);
    m_fix = GetDlgItemAs<QAbstractButton>(this, IDC_CHECK_FIX);
    m_profile->setAccessibleName(QStringLiteral("Profile"));
    // Connected before LoadSettings runs, so a folder filled in there lists its profiles just as a
    // typed one does.
    connect(m_folder, &QLineEdit::textChanged, this, &CCheckPage::ListProfiles);
    m_controls.Attach({GetDlgItemAs<QAbstractButton>(this, IDC_CHECK_START)},
                      GetDlgItemAs<QAbstractButton>(this, IDC_CHECK_STOP));
    m_settings.AddName("data_dir", m_folder);
    m_settings.AddChoice("profile", m_profile);
    m_settings.AddCheck("missing_only", m_missingOnly);
    m_settings.AddQuestion("extract_warn", &m_extract);
    m_settings.AddQuestion("loose_warn", &m_openLoose);
    m_settings.AddName("fix_dir", &m_fixFolder);
    m_settings.AddQuestion("fix_warn", &m_writeFix);
    // Has to come before the connection to selectionModel() below, since setting a model gives a
    // view a new selection model. The page keeps ownership of the model.
    m_list->setModel(m_rows.get());
    // Hidden until a check goes over an instance; OnStart decides it anew for each check.
    m_list->setColumnHidden(CCheckListModel::ColMod, true);
    const std::pair<int, void (CCheckPage::*)()> handlers[] = {
        {IDC_CHECK_BROWSE, &CCheckPage::OnBrowse},
        {IDC_CHECK_START, &CCheckPage::OnStart},
        {IDC_CHECK_STOP, &CCheckPage::OnStop},
        {IDC_CHECK_FIX, &CCheckPage::OnFix},
    };
    for (const auto& [id, handler] : handlers) {
        // The bool that clicked carries is dropped by Qt, as the handlers take no argument.
        connect(GetDlgItemAs<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    }
    constexpr ButtonName kButtonNames[] = {{IDC_CHECK_BROWSE, "Choose the Data folder"}};
    NameButtons(kButtonNames);
    constexpr ButtonName kButtonWords[] = {
        {IDC_CHECK_START, "Look up every texture path of the Data folder's models"},
        {IDC_CHECK_STOP, "Stop the check or the fix at the next model"},
        {IDC_CHECK_FIX, "Write the proposed paths of the selected rows, or of every row, into "
                        "another folder"},
    };
    DescribeButtons(kButtonWords);
    m_fix->setAccessibleName(QStringLiteral("Fix"));
    m_folder->setAccessibleName(QStringLiteral("Data folder"));
    m_list->setAccessibleName(QStringLiteral("Texture paths"));
    // Double-click and Enter alike.
    connect(m_list, &QTreeView::activated, this, &CCheckPage::OnActivated);
    connect(m_missingOnly, &QAbstractButton::toggled, this,
            [this](bool checked) { m_rows->SetMissingOnly(checked); });
    // Set after the connection above, so that the change also reaches m_rows. In the other order
    // the button could be ticked while the list still showed every row.
    m_missingOnly->setChecked(true);
    // The button follows the rows a fix would go over, and the runs of every page.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CCheckPage::UpdateFixButton);
    connect(m_rows.get(), &QAbstractItemModel::modelReset, this, &CCheckPage::UpdateFixButton);
    connect(&ToolApp()->Runs(), &CRunState::RunBegan, this, &CCheckPage::UpdateFixButton);
    connect(&ToolApp()->Runs(), &CRunState::RunEnded, this, &CCheckPage::UpdateFixButton);
    return true;
}

void CCheckPage::LoadSettings(HKEY key) {
    CPage::LoadSettings(key);
    // The game's folder is only a default: a stored folder that is not empty wins.
    if (m_folder->text().isEmpty()) {
        m_folder->setText(GetGameDataPath());
    }
}

void CCheckPage::OnBrowse() {
    PickFolderInto(this, *m_folder, "Select the Data folder.");
}

// Only asks for the stop. OnStart or RunFix goes on, and gives the controls back, when its Execute
// returns.
void CCheckPage::OnStop() {
    ToolApp()->Stop().Request();
}

// Everything that can refuse the check comes before the first change to the members, so a refused
// start leaves the last check's rows, folder and instance as they were and still open to a fix.
void CCheckPage::OnStart() {
    CPageRun run;
    if (!run.Owned()) {
        return;
    }
    const std::string folder = m_folder->Bytes();
    if (folder.empty()) {
        LogPrintf("No Data folder selected!\n");
        return;
    }
    // Read into a local first: if the profile cannot be read, m_instance still fits the rows in
    // the list.
    std::unique_ptr<Mo2Instance> instance;
    if (IsMo2Instance(folder)) {
        instance = std::make_unique<Mo2Instance>();
        Failure why;
        Mo2Options chosen;
        chosen.profile = m_profile->currentText().toStdString();
        if (ReadMo2Instance(folder, chosen, *instance, why) != Mo2Read::Read) {
            LogPrintf("The Mod Organizer 2 instance could not be read: %s\n", why.Text().c_str());
            return;
        }
    }
    emit SaveSettingsRequested();
    // Withdrawn before the rows change, because clearing them can call UpdateFixButton, and a fix
    // must not start from the rows of a check that has not finished.
    m_bChecked = false;
    // A copy, since the edit can be changed after the check, while FixFolderRefusal has to compare
    // with the folder the rows came from.
    m_checkedFolder = folder;
    m_rows->Clear();
    // Becomes null for a plain Data folder, which is how the other methods tell the two cases
    // apart.
    m_instance = std::move(instance);
    m_list->setColumnHidden(CCheckListModel::ColMod, m_instance == nullptr);
    m_controls.Begin();
    CRunControls::StartCount(m_bar);
    // The collector, options, summary and failure are captured by reference, so they have to
    // outlive Execute, which returns only once the run is over.
    CRowCollector collector;
    CheckOptions options;
    options.jobs = DefaultBatchJobs();
    if (m_instance != nullptr) {
        options.layers = m_instance->layers;
    }
    // Gets a null instance for a plain Data folder. It is also handed options.settingsSought, so
    // it has to be called before the options go to the run.
    const platform::GameSettingsFiles settings =
        platform::FindCheckSettingsFiles(m_instance.get(), options.settingsSought);
    options.iniFile = settings.ini;
    options.pluginsFile = settings.plugins;
    CheckSummary summary;
    // Written by the run's thread, read once the run has returned.
    Failure failure;
    // The first function does the work on the run's thread and touches no widget. The second is
    // called with the reports on the window's thread, where the bar and the list may be changed,
    // so rows appear while the check still goes on.
    const RunResult result = run.Execute(
        [&](IProgressSink& progress, IBatchObserver&) {
            return RunTextureCheck(folder, options, &progress, &collector, summary, &failure);
        },
        [&](const RunReport& report) {
            ShowProgress(report);
            m_rows->Append(collector.Take());
        });
    m_controls.End();
    if (result == RunFailed) {
        CPageRun::LogFailureReason(failure.Text());
    }
    // A stopped or failed check keeps the rows it found, and they can still be opened, but only a
    // check that got to its end can be fixed from.
    m_bChecked = result == RunDone;
    // Empties the bar. The range is 0 to 1 because Qt shows a busy bar for a range of 0 to 0.
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
}

// Works the state out afresh from the check, the runs and the rows, so any signal may call it, in
// any order. One row with a proposal is enough; with no rows at all any_of gives false and the
// button stays disabled.
void CCheckPage::UpdateFixButton() {
    bool fixable = false;
    if (m_bChecked && !ToolApp()->Runs().IsRunning()) {
        const std::vector<const Row*> rows = RowsToFix(*m_rows, *m_list);
        fixable = std::any_of(rows.begin(), rows.end(),
                              [](const Row* row) { return CCheckListModel::HasProposal(*row); });
    }
    m_fix->setEnabled(fixable);
}

// Tests folder against what the last check read, not against the edit or the profile box, which
// may have changed since. With a checked folder /games/Data, the choice /games/Data/fixed is
// refused and /games/fixed gives an empty string.
std::string CCheckPage::FixFolderRefusal(const std::string& folder) const {
    const std::string shown = ShownName(folder);
    const std::string ending = ", so the fixed models would become part of what they fix.\n";
    if (m_instance == nullptr) {
        return FolderInside(folder, m_checkedFolder)
                   ? "The fixes cannot go to \"" + shown +
                         "\": it is the Data folder or lies inside it" + ending
                   : std::string();
    }
    // The first layer that holds the folder decides the wording, and a folder in none of them
    // falls through to the empty string.
    for (const DataLayer& layer : m_instance->layers) {
        if (!FolderInside(folder, layer.folder)) {
            continue;
        }
        switch (layer.kind) {
        case LayerKind::Data:
            return "The fixes cannot go to \"" + shown +
                   "\": it is the Data folder or lies inside it" + ending;
        case LayerKind::Mod:
            return "The fixes cannot go to \"" + shown + "\": it lies inside the mod \"" +
                   ShownName(layer.name) + "\" of the profile" + ending;
        case LayerKind::Overwrite:
            return "The fixes cannot go to \"" + shown +
                   "\": it lies inside the instance's overwrite folder" + ending;
        }
    }
    return {};
}

// OnFix calls this twice with the same run and plans, first to plan and then to write; only
// options and summary differ. It logs the reason for a failure itself, so the caller need not.
bool CCheckPage::RunFix(CPageRun& run, const std::vector<FixPlan>& plans, const std::string& folder,
                        const FixWriteOptions& options, FixSummary& summary) {
    m_controls.Begin();
    CRunControls::StartCount(m_bar);
    // Written by the run's thread, read once the run has returned.
    Failure failure;
    const RunResult result = run.Execute(
        [&](IProgressSink& progress, IBatchObserver&) {
            return RunFixPlans(plans, folder, options, &progress, summary, &failure);
        },
        [this](const RunReport& report) { ShowProgress(report); });
    m_controls.End();
    if (result == RunFailed) {
        CPageRun::LogFailureReason(failure.Text());
    }
    m_bar->setRange(0, 1);
    m_bar->setValue(0);
    return result == RunDone;
}

// Goes in two passes over the same plans. The first fills in the counts the question names; only a
// Yes leads to the second, which writes.
void CCheckPage::OnFix() {
    if (!m_bChecked || ToolApp()->Runs().IsRunning()) {
        return;
    }
    // Chosen before the run begins, so that a cancelled picker leaves the check's log.
    const std::string folder =
        PickFolder(this, m_fixFolder, "Select the folder the fixed models go to.");
    if (folder.empty()) {
        return;
    }
    // Kept even if the folder is refused below, so the next picker is handed the same folder
    // again.
    m_fixFolder = folder;
    CPageRun run;
    // The test at the top was made before the picker opened; this one decides after it has closed.
    if (!run.Owned()) {
        return;
    }
    if (const std::string refusal = FixFolderRefusal(folder); !refusal.empty()) {
        LogPrintf("%s", refusal.c_str());
        return;
    }
    emit SaveSettingsRequested();
    size_t unfixed = 0;
    // Planned once for both passes, so a selection changed while the question is open does not
    // change what is written.
    const std::vector<FixPlan> plans = PlanRows(RowsToFix(*m_rows, *m_list), unfixed);
    const int jobs = DefaultBatchJobs();
    FixSummary planned;
    // The engine gets only the plans and cannot know of paths without a proposal, so their number
    // is put into the summary beforehand, here and again for the writing.
    planned.unfixed = unfixed;
    if (!RunFix(run, plans, folder, {jobs, true}, planned) || planned.models == 0) {
        return;
    }
    // With 1 model and 3 paths this reads "Write 1 model with 3 fixed paths to", then the folder
    // and a question mark.
    const QString question = QStringLiteral("Write ") + Counted(planned.models, "model", "models") +
                             QStringLiteral(" with ") +
                             Counted(planned.fixed, "fixed path", "fixed paths") +
                             QStringLiteral(" to ") + NameText(folder) + QStringLiteral("?");
    if (!m_writeFix.Ask(this, QStringLiteral("Check"), question)) {
        LogPrintf("Nothing written.\n");
        return;
    }
    // The writing logs each model again, with what became of it.
    ClearLog();
    // A fresh summary, so that the counts of the planning pass are not added to those of the
    // writing.
    FixSummary written;
    written.unfixed = unfixed;
    RunFix(run, plans, folder, {jobs, false}, written);
}

// Names are compared exactly, and the first layer with the name wins.
std::string CCheckPage::LayerFolder(const std::string& layer) const {
    if (m_instance != nullptr) {
        for (const DataLayer& candidate : m_instance->layers) {
            if (candidate.name == layer) {
                return candidate.folder;
            }
        }
    }
    return m_folder->Bytes();
}

// Runs at every change of the folder's text, so also for half-typed paths; these just leave the
// box empty and disabled. It reads into a local instance, so the one the last check went over
// stays untouched.
void CCheckPage::ListProfiles() {
    m_profile->clear();
    const std::string folder = m_folder->Bytes();
    Mo2Instance instance;
    Failure why;
    // The selected profile's folder names the folder that holds them all; an instance that
    // cannot be read says why when the check starts.
    if (folder.empty() || !IsMo2Instance(folder) ||
        ReadMo2Instance(folder, {}, instance, why) != Mo2Read::Read) {
        m_profile->setEnabled(false);
        return;
    }
    // A profile folder of /mo/profiles/Default gives /mo/profiles, whose subfolders are the
    // candidates; only those with a modlist.txt are taken as profiles.
    const QDir profiles(QString::fromStdString(ParentFolder(instance.profileFolder)));
    for (const QString& name : profiles.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (QFile::exists(profiles.filePath(name + QStringLiteral("/modlist.txt")))) {
            m_profile->addItem(name);
        }
    }
    // The box is not editable, so a name that is not in the list changes nothing and the first
    // profile stays current.
    m_profile->setCurrentText(QString::fromStdString(instance.profile));
    m_profile->setEnabled(true);
}

// Serves the check and the fix. With current at 4, a fraction of 0.5 shows 4 models done and a
// fraction of 1.0 shows 5.
void CCheckPage::ShowProgress(const RunReport& report) {
    // The check reports (k, n, 1.0) once model k is done.
    CRunControls::ShowCount(m_bar, report.current + (report.fraction >= 1.0f ? 1 : 0),
                            report.total);
}

bool CCheckPage::PreTranslateMessage(QEvent* event) {
    if (event->type() == QEvent::KeyPress && m_list->hasFocus()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the keypad. Returning true ends the
        // event here, before the base page gets it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnActivated(m_list->currentIndex());
            return true;
        }
    }
    return CPage::PreTranslateMessage(event);
}

// A loose model is opened at once. An archived one needs a loose file: one that exists is offered
// for opening, otherwise the model is extracted after a question. Nothing is opened while a run
// goes on.
void CCheckPage::OnActivated(const QModelIndex& index) {
    const CCheckListModel::Row* row = m_rows->Shown(index.row());
    if (row == nullptr || ToolApp()->Runs().IsRunning()) {
        return;
    }
    const CheckedModel& model = row->model;
    // A mod's model opens from the mod's folder, where it lies.
    const std::string folder = LayerFolder(model.mod);
    if (model.archive.empty()) {
        emit OpenModelRequested(JoinPath(folder, model.name));
        return;
    }
    const std::string archivedPath = LoosePathOf(folder, model.archivedAs);
    // The archived name is data from the archive, so it is tested before the disk is touched. An
    // empty path means that it leads out of the folder.
    if (archivedPath.empty()) {
        LogPrintf("The archived name \"%s\" leads outside the Data folder: not extracted.\n",
                  model.archivedAs.c_str());
        return;
    }
    // Looked up as the game looks it up: a loose file in any case is the model's loose file,
    // and a new one goes into the folders that exist, as they are spelled.
    const std::string loose = CaseFoldedPath(folder, archivedPath);
    struct stat info {};
    // lstat does not follow links, so even a link that leads nowhere counts as an existing file
    // and is not written over.
    if (::lstat(loose.c_str(), &info) == 0) {
        // Never written over: the loose file is the one the game takes when it is newer.
        if (m_openLoose.Ask(this, QStringLiteral("Check"),
                            QStringLiteral("The model exists as a loose file already:\r\n") +
                                NameText(loose) + QStringLiteral("\r\n\r\nOpen that file?"))) {
            emit OpenModelRequested(loose);
        }
        return;
    }
    if (!m_extract.Ask(this, QStringLiteral("Check"),
                       QStringLiteral("The model is inside ") + NameText(model.archive) +
                           QStringLiteral(" and cannot be rewritten there.\r\n\r\nExtract it to ") +
                           NameText(loose) + QStringLiteral(" and open it?"))) {
        return;
    }
    // The model is opened only if the extraction succeeded.
    if (ExtractArchivedFile(JoinPath(folder, model.archive), model.archivedAs, loose)) {
        emit OpenModelRequested(loose);
    }
}
