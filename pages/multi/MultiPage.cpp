/*
 * Rewrites texture paths in a folder of models by a list of rules, or previews that without
 * writing. The rule list is the shared state: LoadSettings fills it from binary registry records,
 * SaveSettings writes it back, and CollectRules turns its usable rows into the engine's rules.
 * Start and Preview both go through Run, which settles the open edit, checks rules and folders,
 * asks its questions and only then hands copies of everything to the engine on the run's thread.
 * Reports come back to ShowProgress, which moves the two bars.
 */
#include "MultiPage.h"

#include "ByteOrder.h"
#include "FileIo.h"
#include "FolderBatch.h"
#include "Log.h"
#include "NewTexturePath.h"
#include "PageRun.h"
#include "PathEdit.h"
#include "PathPicker.h"
#include "PathServices.h"
#include "ReplacementRule.h"
#include "RuleListCtrl.h"
#include "TextBytes.h"
#include "ToolApp.h"

#include <QItemSelectionModel>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <vector>

using namespace reg;

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {IDC_MULTI_SOURCE_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_MULTI_SOURCE, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_SOURCE_BROWSE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_DEST_LABEL, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_DEST, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_MULTI_DEST_BROWSE, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_SWAP, ANCHOR_FOLLOW_END, ANCHOR_FIXED},
    {IDC_MULTI_RULES_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_MULTI_RULES, ANCHOR_STRETCH, ANCHOR_START_SCALED},
    {IDC_MULTI_ADD, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_REMOVE, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_FILE_PROGRESS, ANCHOR_STRETCH, ANCHOR_FOLLOW_END},
    {IDC_MULTI_CONTENT_PROGRESS, ANCHOR_STRETCH, ANCHOR_FOLLOW_END},
    {IDC_MULTI_START, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_MULTI_STOP, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_MULTI_ONLYMOD, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
    {IDC_MULTI_RECURSE, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_NOCASE, ANCHOR_FIXED, ANCHOR_SCALED_KEEPSIZE},
    {IDC_MULTI_PREVIEW, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
};

// The placeholder texts of a new row: they keep it out of every run until replaced.
constexpr char kInvalidText[] = "<invalid>";
// The steps of the content bar, which shows a fraction: 0.25 stands at 250.
constexpr int kContentRange = 1000;

// The subkey with one rule record per row, named by the row's index in decimal.
constexpr char kPatternsKey[] = "patterns";

// A rule record: a little-endian flag word (bit 0 ticked, bits 1 to 3 the location code),
// then the pattern and the replacement, each ended by a NUL.
constexpr uint32_t kRecordTicked = 1;
// A ticked row with location code 2 is stored as 2 << 1 | 1 = 5; reading gives 5 >> 1 & 7 = 2 for
// the location and 5 & 1 = 1 for the tick.
constexpr unsigned kRecordLocationShift = 1;
// Applied after the shift, so it leaves codes from 0 to 7. A larger code would not survive being
// stored and read back.
constexpr uint32_t kRecordLocationMask = 7;

// The little-endian 32-bit word at the start of data.
bool ReadWord(const std::vector<BYTE>& data, uint32_t& word) {
    // The signed value is only a carrier: the cast keeps all 32 bits. On failure word is left as
    // it was.
    int32_t value = 0;
    if (!ReadLe32(data.data(), data.size(), 0, value)) {
        return false;
    }
    word = static_cast<uint32_t>(value);
    return true;
}

// The reverse of ParseRuleRecord; the two must change together, or stored rules are misread. A
// ticked row with location code 2, pattern "ab" and replacement "c" gives 05 00 00 00, 61 62 00,
// 63 00: nine bytes.
std::vector<BYTE> MakeRuleRecord(const RuleRow& row) {
    const uint32_t flags = (static_cast<uint32_t>(ParseRuleLocation(TextureBytes(row.location)))
                            << kRecordLocationShift) |
                           (row.checked ? kRecordTicked : 0);
    std::vector<BYTE> record(4);
    StoreLe32(record.data(), flags);
    for (const QString* text : {&row.pattern, &row.replacement}) {
        const std::string bytes = TextureBytes(*text);
        record.insert(record.end(), bytes.begin(), bytes.end());
        // The NUL is the only mark between the two texts, so neither may contain one.
        record.push_back(0);
    }
    return record;
}

// The row a record stands for; the pattern and the replacement each end at a NUL or at the
// end of the data. False for a record too short for its flag word.
bool ParseRuleRecord(const std::vector<BYTE>& record, RuleRow& row) {
    uint32_t flags = 0;
    if (!ReadWord(record, flags)) {
        return false;
    }
    // Starts behind the flag word. For the texts "ab" and "c" the first ends at 6 and the second
    // starts at 7 and ends at 8.
    size_t pos = 4;
    QString* texts[] = {&row.pattern, &row.replacement};
    for (QString* text : texts) {
        size_t end = pos;
        while (end < record.size() && record[end] != 0) {
            ++end;
        }
        *text = TextureText(
            std::string_view(reinterpret_cast<const char*>(record.data()) + pos, end - pos));
        // Steps over the NUL if there is one. At the end of the data pos stays there, so a missing
        // text comes out empty and nothing is read past the record.
        pos = end < record.size() ? end + 1 : end;
    }
    row.location = WordsText(RuleLocationText(
        static_cast<int32_t>((flags >> kRecordLocationShift) & kRecordLocationMask)));
    row.checked = (flags & kRecordTicked) != 0;
    return true;
}

// Appends a row for every REG_BINARY record under key, in the order of enumeration. A value
// of any length is read whole; one that cannot be read is passed over, not the end.
void LoadRuleRecords(HKEY key, CRuleListModel& rules) {
    // Both buffers are kept from one value to the next and only grow, so most calls need a single
    // try.
    std::vector<char> name(64);
    std::vector<BYTE> data(256);
    for (DWORD index = 0;; ++index) {
        // Set anew for each index so that the loop below makes its first call.
        LONG status = ERROR_MORE_DATA;
        DWORD type = 0;
        DWORD size = 0;
        // The registry's longest value name has 16383 characters.
        while (status == ERROR_MORE_DATA && name.size() <= 32768) {
            // The call overwrites both sizes, so they have to be set to the buffers' full lengths
            // before every try.
            DWORD nameSize = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            status = RegEnumValueA(key, index, name.data(), &nameSize, nullptr, &type, data.data(),
                                   &size);
            if (status == ERROR_MORE_DATA) {
                // The status does not say which buffer was too short. A value of 300 bytes sets
                // size to 300, more than the 256 at hand, so the data grows and the same index is
                // read again; otherwise it was the name.
                if (size > data.size()) {
                    data.resize(size);
                } else {
                    name.resize(std::max<size_t>(name.size() * 2, nameSize + 1));
                }
            }
        }
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        // Any other status ends the loading, ERROR_NO_MORE_ITEMS after the last value among them.
        if (status != ERROR_SUCCESS) {
            return;
        }
        RuleRow row;
        // Only the first size bytes belong to this value; the buffer may be longer and still hold
        // the end of an earlier one. Values of other types are passed over.
        if (type == REG_BINARY &&
            ParseRuleRecord(std::vector<BYTE>(data.begin(), data.begin() + size), row)) {
            rules.AppendRow(row);
        }
    }
}

} // namespace

// The controls are made first, then looked up, then registered with the settings and connected.
// After a false return the members are still null and no other method may be called.
bool CMultiPage::Create(int templateId, QWidget* parent) {
    // The rule list and the two folder edits need classes of their own; null leaves a control to
    // CreateFromTemplate.
    const bool created = CreateFromTemplate(
        templateId, parent, kAnchors, [](const DialogItem& item, QWidget* page) -> QWidget* {
            if (item.id == IDC_MULTI_RULES) {
                return new CRuleListCtrl(page);
            }
            if (item.id != IDC_MULTI_SOURCE && item.id != IDC_MULTI_DEST) {
                return nullptr;
            }
            return CPathEdit::ForFolders(page);
        });
    if (!created) {
        return false;
    }
    m_source = GetDlgItemAs<CPathEdit>(this, IDC_MULTI_SOURCE);
    m_dest = GetDlgItemAs<CPathEdit>(this, IDC_MULTI_DEST);
    m_rules = GetDlgItemAs<CRuleListCtrl>(this, IDC_MULTI_RULES);
    m_onlyModified = GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_ONLYMOD);
    m_recurse = GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_RECURSE);
    m_noCase = GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_NOCASE);
    m_fileBar = GetDlgItemAs<QProgressBar>(this, IDC_MULTI_FILE_PROGRESS);
    m_contentBar = GetDlgItemAs<QProgressBar>(this, IDC_MULTI_CONTENT_PROGRESS);
    // Start and Preview both begin a run, so they are attached together, with Stop as their
    // counterpart.
    m_controls.Attach({GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_START),
                       GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_PREVIEW)},
                      GetDlgItemAs<QAbstractButton>(this, IDC_MULTI_STOP));
    m_remove = GetDlgItemAs<QPushButton>(this, IDC_MULTI_REMOVE);
    m_settings.AddName("src_dir", m_source);
    m_settings.AddName("dst_dir", m_dest);
    m_settings.AddQuestion("sd_warn", &m_sameFolder);
    m_settings.AddQuestion("dc_warn", &m_createFolder);
    m_settings.AddQuestion("mcpop", &m_completion);
    m_settings.AddCheck("onlymod", m_onlyModified);
    m_settings.AddCheck("recurse", m_recurse);
    m_settings.AddCheck("nocase", m_noCase);
    const std::pair<int, void (CMultiPage::*)()> handlers[] = {
        {IDC_MULTI_SOURCE_BROWSE, &CMultiPage::OnBrowseSource},
        {IDC_MULTI_DEST_BROWSE, &CMultiPage::OnBrowseDest},
        {IDC_MULTI_START, &CMultiPage::OnStart},
        {IDC_MULTI_PREVIEW, &CMultiPage::OnPreview},
        {IDC_MULTI_STOP, &CMultiPage::OnStop},
        {IDC_MULTI_SWAP, &CMultiPage::OnSwapFolders},
        {IDC_MULTI_ADD, &CMultiPage::OnAddRule},
        {IDC_MULTI_REMOVE, &CMultiPage::OnRemoveRule},
    };
    for (const auto& [id, handler] : handlers) {
        connect(GetDlgItemAs<QAbstractButton>(this, id), &QAbstractButton::clicked, this, handler);
    }
    constexpr ButtonName kButtonNames[] = {
        {IDC_MULTI_SOURCE_BROWSE, "Choose the source folder"},
        {IDC_MULTI_DEST_BROWSE, "Choose the destination folder"},
        {IDC_MULTI_SWAP, "Swap the folders"},
        {IDC_MULTI_ADD, "Add a rule"},
        {IDC_MULTI_REMOVE, "Remove the selected rule"},
    };
    NameButtons(kButtonNames);
    constexpr ButtonName kButtonWords[] = {
        {IDC_MULTI_START, "Rewrite the models into the destination folder"},
        {IDC_MULTI_PREVIEW, "Show what a run would do, writing nothing"},
        {IDC_MULTI_STOP, "Stop the run; the models written so far stay written"},
    };
    DescribeButtons(kButtonWords);
    // Every change of the list decides anew whether "-" has a row to delete.
    connect(m_rules->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CMultiPage::UpdateRemoveButton);
    connect(&m_rules->Model(), &QAbstractItemModel::rowsRemoved, this,
            &CMultiPage::UpdateRemoveButton);
    // Tab then leaves the list for the next control instead of walking through its cells.
    m_rules->setTabKeyNavigation(false);
    m_onlyModified->setChecked(true);
    // Set once here; Run and ShowProgress only change the value within it.
    m_contentBar->setRange(0, kContentRange);
    return true;
}

// A negative mark means that no row is selected, and the disabled button then keeps OnRemoveRule
// from being clicked without a row to delete.
void CMultiPage::UpdateRemoveButton() {
    m_remove->setEnabled(m_rules->GetSelectionMark() >= 0);
}

// The rules are appended to the list, not put in place of what it holds, so loading a second time
// would double them.
void CMultiPage::LoadSettings(HKEY key) {
    CPage::LoadSettings(key);
    HKEY patterns = nullptr;
    // Opens the subkey or creates it, so the first start finds it empty and adds no rows.
    if (RegCreateKeyA(key, kPatternsKey, &patterns) == ERROR_SUCCESS) {
        LoadRuleRecords(patterns, m_rules->Model());
        RegCloseKey(patterns);
    }
    const QString gameData = GetGameDataPath();
    // Only edits that the settings left empty are filled. Both can then name the same folder,
    // which Run asks about before writing.
    for (CPathEdit* edit : {m_source, m_dest}) {
        if (edit->text().isEmpty()) {
            edit->setText(gameData);
        }
    }
}

void CMultiPage::SaveSettings(HKEY key) {
    CPage::SaveSettings(key);
    // The subkey is made anew, so it holds exactly one record per row.
    RegDeleteKeyA(key, kPatternsKey);
    HKEY patterns = nullptr;
    if (RegCreateKeyA(key, kPatternsKey, &patterns) != ERROR_SUCCESS) {
        return;
    }
    const CRuleListModel& rules = m_rules->Model();
    // Every row is stored, unlike in CollectRules: rows without a tick and rows with placeholder
    // texts come back as they were.
    for (int row = 0; row < rules.rowCount(); ++row) {
        const std::vector<BYTE> record = MakeRuleRecord(rules.Row(row));
        RegSetValueExA(patterns, std::to_string(row).c_str(), 0, REG_BINARY, record.data(),
                       static_cast<DWORD>(record.size()));
    }
    RegCloseKey(patterns);
}

void CMultiPage::OnBrowseSource() {
    PickFolderInto(this, *m_source, "Select source directory.");
}

void CMultiPage::OnBrowseDest() {
    PickFolderInto(this, *m_dest, "Select destination directory.");
}

// Both texts are read before either is set; otherwise the first change would overwrite the one
// still needed.
void CMultiPage::OnSwapFolders() {
    const std::string source = m_source->Bytes();
    const std::string dest = m_dest->Bytes();
    m_source->SetBytes(dest);
    m_dest->SetBytes(source);
}

// The new row is ticked from the start, so it takes part in the next run as soon as both
// placeholders have been replaced.
void CMultiPage::OnAddRule() {
    m_rules->Model().AppendRow(RuleRow{WordsText(kInvalidText), WordsText(kInvalidText),
                                       WordsText(RuleLocationText(Anywhere)), true});
}

void CMultiPage::OnRemoveRule() {
    m_rules->DeleteItem(m_rules->GetSelectionMark());
}

// Only asks for the stop; Run goes on once Execute has returned.
void CMultiPage::OnStop() {
    ToolApp()->Stop().Request();
}

void CMultiPage::OnStart() {
    Run(false);
}

void CMultiPage::OnPreview() {
    Run(true);
}

// Gives the usable rows in list order as copies, so the engine never reads the list while it
// works. The result is empty if no row is ticked and filled in.
std::vector<ReplacementRule> CMultiPage::CollectRules() const {
    std::vector<ReplacementRule> rules;
    for (int row = 0; row < m_rules->GetItemCount(); ++row) {
        if (!m_rules->GetCheck(row)) {
            continue;
        }
        const std::string pattern = TextureBytes(m_rules->GetItemText(row, 0));
        const std::string replacement = TextureBytes(m_rules->GetItemText(row, 1));
        // An empty replacement leaves the row out too, so a rule cannot be used to delete text.
        // Replacing just one of the two placeholders is not enough.
        if (pattern.empty() || replacement.empty() || pattern == kInvalidText ||
            replacement == kInvalidText) {
            continue;
        }
        ReplacementRule rule{pattern, replacement,
                             ParseRuleLocation(TextureBytes(m_rules->GetItemText(row, 2)))};
        // One tick box decides this for all rules; it is not stored in the rows.
        rule.ignoreCase = m_noCase->isChecked();
        rules.push_back(std::move(rule));
    }
    return rules;
}

// Compares the folders themselves where both can be identified, so /mods/a and /mods/../mods/a
// count as the same. If either cannot be identified, only equal texts do.
bool CMultiPage::SameFolder(const std::string& source, const std::string& dest) const {
    FileIdentity sourceFolder;
    FileIdentity destFolder;
    if (IdentifyFile(source, sourceFolder) && IdentifyFile(dest, destFolder)) {
        return sourceFolder == destFolder;
    }
    return source == dest;
}

// The steps run from the cheapest refusal to the work itself. The open edit has to be ended before
// the rules are first collected, and the folders prepared before they are compared.
void CMultiPage::Run(bool preview) {
    CPageRun run;
    if (!run.Owned()) {
        return;
    }
    // A cell still being edited takes part with what was typed.
    m_rules->EndEdit(false);
    // Before anything is created or written.
    if (!CheckRuleReplacements(CollectRules())) {
        return;
    }
    const std::string source = m_source->Bytes();
    const std::string dest = m_dest->Bytes();
    // A preview creates nothing, so it asks nothing. A No is the user's answer, no failure.
    bool declined = false;
    // Called when the destination is missing. For a preview the left side is false, so no dialog
    // appears, declined stays false and the answer is yes. Otherwise declined keeps the user's No,
    // so that the failure below can be told from a real one and logs no reason.
    const auto mayCreate = [this, preview, &declined] {
        declined = !preview &&
                   !m_createFolder.Ask(
                       this, QStringLiteral("Tarrow"),
                       QStringLiteral("Destination directory does not exist.\r\n\r\nCreate it?"));
        return !declined;
    };
    Failure prepared;
    if (!PrepareBatchFolders(source, dest, preview, mayCreate, &prepared)) {
        if (!declined) {
            CPageRun::LogFailureReason(prepared.Text());
        }
        return;
    }
    // A value of 0 skips both the comparison and the question. The comparison comes after
    // PrepareBatchFolders, so that a destination just created can be identified as well.
    if (!preview && m_sameFolder.Value() != 0 && SameFolder(source, dest) &&
        !m_sameFolder.Ask(this, QStringLiteral("Warning!"),
                          QStringLiteral("Source and destination directories are equal. This can "
                                         "result in data loss.\r\n\r\nDo you want to continue?"))) {
        return;
    }
    const std::vector<ReplacementRule> rules = CollectRules();
    if (rules.empty()) {
        LogPrintf("No replacements specified!\n");
        return;
    }
    emit SaveSettingsRequested();
    BatchOptions options;
    options.onlyModified = m_onlyModified->isChecked();
    options.recursive = m_recurse->isChecked();
    options.dryRun = preview;
    // A positive m_nJobs overrides the default number of jobs.
    options.jobs = m_nJobs > 0 ? m_nJobs : DefaultBatchJobs();
    options.referencePause = m_referencePause;
    m_controls.Begin();
    CRunControls::StartCount(m_fileBar);
    m_contentBar->setValue(0);
    // Written by the run's thread, read once the run has returned.
    Failure failure;
    // The work gets only locals, captured by reference; they stay alive because Execute returns
    // after the run is over. Widgets are touched in the second function alone.
    RunResult result = run.Execute(
        [&](IProgressSink& progress, IBatchObserver& observer) {
            return RunFolderBatch(source, dest, rules, options, &progress, &observer, &failure);
        },
        [this](const RunReport& report) { ShowProgress(report); });
    m_controls.End();
    // A run the engine ended early for any reason is not reported as completed.
    if (CPageRun::StopRequested()) {
        result = RunCancelled;
    }
    // For a run that was asked to stop, the result was changed above, so a failure in it logs no
    // reason here.
    if (result == RunFailed) {
        CPageRun::LogFailureReason(failure.Text());
    }
    // A preview ends without the notice, since it has written nothing.
    if (result != RunFailed && result != RunCancelled && !preview) {
        CPageRun::ShowCompletionNotice(this, m_completion);
        repaint();
    }
    m_contentBar->setValue(0);
    m_fileBar->setValue(0);
    window()->repaint();
}

// The file bar counts finished files, while the content bar shows the reported fraction in steps
// of a thousandth, cut down to a whole step: 0.5 gives 500 and 0.9996 gives 999.
void CMultiPage::ShowProgress(const RunReport& report) {
    CRunControls::ShowCount(m_fileBar, report.filesDone, report.total);
    m_contentBar->setValue(static_cast<int>(report.fraction * static_cast<float>(kContentRange)));
}
