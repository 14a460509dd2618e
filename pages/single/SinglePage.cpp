/*
 * Lists the texture references of one model and writes a copy of it, or the model itself, with
 * edited paths. A listing fills m_textures and one row per entry, and records the file's stamp,
 * its path as typed and the length of each texture path. A Replace compares the stamp and the path
 * with the source as it is now, moves the rows' texts into the table and hands the table to
 * CNifRewriter. When the write went over the listed file, the recorded lengths serve to shift the
 * offsets, so another Replace can follow without a new listing.
 */
#include "SinglePage.h"

#include "InPlaceEdit.h"
#include "Log.h"
#include "NewTexturePath.h"
#include "NifRewriter.h"
#include "PageRun.h"
#include "PathEdit.h"
#include "PathPicker.h"
#include "PathServices.h"
#include "PathTests.h"
#include "RunEnd.h"
#include "TextBytes.h"
#include "TextureListCtrl.h"
#include "ToolApp.h"

#include <QProgressBar>
#include <QPushButton>

using namespace reg;

namespace {

constexpr LayoutAnchor kAnchors[] = {
    {IDC_SINGLE_SOURCE_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_SOURCE, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_SOURCE_BROWSE, ANCHOR_SCALED_KEEPSIZE, ANCHOR_FIXED},
    {IDC_SINGLE_DEST_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_DEST, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_DEST_BROWSE, ANCHOR_SCALED_KEEPSIZE, ANCHOR_FIXED},
    {IDC_SINGLE_PREFIX_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_PREFIX, ANCHOR_START_SCALED, ANCHOR_FIXED},
    {IDC_SINGLE_LIST_LABEL, ANCHOR_FIXED, ANCHOR_FIXED},
    {IDC_SINGLE_LIST, ANCHOR_START_SCALED, ANCHOR_START_SCALED},
    {IDC_SINGLE_PROGRESS, ANCHOR_START_SCALED, ANCHOR_FOLLOW_END},
    {IDC_SINGLE_REPLACE, ANCHOR_FIXED, ANCHOR_FOLLOW_END},
};

constexpr const char* kNifFilter = "Nif Files (*.nif)|*.nif|All Files (*.*)|*.*|";
constexpr int kProgressRange = 1000;

} // namespace

CSinglePage::CSinglePage(QWidget* parent) : CPage(nullptr, parent) {
    setObjectName(QStringLiteral("SinglePage"));
}

bool CSinglePage::Create(int templateId, QWidget* parent) {
    const bool created = CreateFromTemplate(
        templateId, parent, kAnchors, [](const DialogItem& item, QWidget* page) -> QWidget* {
            // The classes made here must be the ones OnInitDialog asks for by the same ids, since
            // it uses the pointers it gets without testing them.
            if (item.id == IDC_SINGLE_LIST) {
                return new CTextureListCtrl(page);
            }
            const bool pathEdit = item.id == IDC_SINGLE_SOURCE || item.id == IDC_SINGLE_DEST ||
                                  item.id == IDC_SINGLE_PREFIX;
            return pathEdit ? new CPathEdit(page) : nullptr;
        });
    if (created) {
        OnInitDialog();
    }
    return created;
}

void CSinglePage::OnInitDialog() {
    m_progress = GetDlgItemAs<QProgressBar>(this, IDC_SINGLE_PROGRESS);
    m_list = GetDlgItemAs<CTextureListCtrl>(this, IDC_SINGLE_LIST);
    m_editSource = GetDlgItemAs<CPathEdit>(this, IDC_SINGLE_SOURCE);
    m_editDest = GetDlgItemAs<CPathEdit>(this, IDC_SINGLE_DEST);
    m_editPrefix = GetDlgItemAs<CPathEdit>(this, IDC_SINGLE_PREFIX);
    m_progress->setRange(0, kProgressRange);
    m_controls.Attach({GetDlgItemAs<QAbstractButton>(this, IDC_SINGLE_REPLACE),
                       GetDlgItemAs<QAbstractButton>(this, IDC_SINGLE_SOURCE_BROWSE)},
                      nullptr);
    // These entries have to exist before LoadSettings runs, which reads the edits right after the
    // base class has loaded the stored values.
    m_settings.AddName("srcfile", m_editSource);
    m_settings.AddName("dstfile", m_editDest);
    m_settings.AddTextureText("prfx", m_editPrefix);
    m_settings.AddQuestion("scpop", &m_completion);
    m_editSource->setAccessibleName(QStringLiteral("Source file"));
    m_editDest->setAccessibleName(QStringLiteral("Destination file"));
    m_editPrefix->setAccessibleName(QStringLiteral("Prefix"));
    constexpr ButtonName kButtonNames[] = {
        {IDC_SINGLE_SOURCE_BROWSE, "Choose the source file"},
        {IDC_SINGLE_DEST_BROWSE, "Choose the destination file"},
    };
    NameButtons(kButtonNames);
    constexpr ButtonName kButtonWords[] = {
        {IDC_SINGLE_REPLACE, "Write the destination file with the listed paths"},
    };
    DescribeButtons(kButtonWords);
    // The prefix becomes part of texture paths, which are Latin-1.
    m_editPrefix->setValidator(new CLatin1Validator(m_editPrefix));

    connect(GetDlgItemAs<QPushButton>(this, IDC_SINGLE_SOURCE_BROWSE), &QPushButton::clicked, this,
            &CSinglePage::OnBrowseSource);
    connect(GetDlgItemAs<QPushButton>(this, IDC_SINGLE_DEST_BROWSE), &QPushButton::clicked, this,
            &CSinglePage::OnBrowseDest);
    connect(GetDlgItemAs<QPushButton>(this, IDC_SINGLE_REPLACE), &QPushButton::clicked, this,
            &CSinglePage::OnReplace);
    for (CPathEdit* edit : {m_editSource, m_editDest, m_editPrefix}) {
        connect(edit, &CPathEdit::PathEntered, this, &CSinglePage::OnPathEntered);
    }
    // Qt emits textChanged for setText as well as for typing, so a prefix that comes from the
    // settings, or the default one LoadSettings puts in, reaches the list too.
    connect(m_editPrefix, &QLineEdit::textChanged, this, &CSinglePage::OnPrefixChange);
}

void CSinglePage::OnBrowseSource() {
    // A picked source is listed; the button is off while a run goes on.
    const QString path = PickFile(this, "SourceFileDialog", FileDialogMode::Open, kNifFilter,
                                  m_editSource->text(), GetGameDataPath());
    if (path.isEmpty()) {
        return;
    }
    m_editSource->setText(path);
    // The destination follows the source, so a Replace right after this writes over the listed
    // file unless another destination is chosen first.
    m_editDest->setText(path);
    LoadTextureList();
}

void CSinglePage::OnBrowseDest() {
    // Choosing an existing file asks before it is overwritten.
    const QString path = PickFile(this, "DestFileDialog", FileDialogMode::Save, kNifFilter,
                                  m_editSource->text(), GetGameDataPath());
    if (!path.isEmpty()) {
        m_editDest->setText(path);
    }
}

void CSinglePage::OnPathEntered(int controlId) {
    // All three edits report here, but only a new source makes the table out of date; the
    // destination and the prefix are read when they are needed.
    if (controlId == IDC_SINGLE_SOURCE) {
        LoadTextureList();
    }
}

void CSinglePage::OpenModel(const std::string& path) {
    m_editSource->SetBytes(path);
    m_editDest->SetBytes(path);
    LoadTextureList();
}

void CSinglePage::OnPrefixChange() {
    m_list->SetPrefix(m_editPrefix->text());
}

void CSinglePage::ClearTextures() {
    m_list->DeleteAllItems();
    m_textures.clear();
    m_sourceLengths.clear();
    // A default stamp is invalid and so matches no file, not even another default one.
    m_sourceStamp = {};
    m_strListedSource.clear();
}

bool CSinglePage::LoadTextureList() {
    CPageRun run;
    // Tested before anything is cleared: the run that is going on may be working on m_textures.
    if (!run.Owned()) {
        return false;
    }
    const std::string source = m_editSource->Bytes();
    if (source.empty()) {
        LogPrintf("No source file selected.\n");
        return false;
    }
    ClearTextures();
    // Taken before the file is read: a change while it is read then shows at the Replace.
    const FileStamp stamp = FileStamp::Of(source);
    std::string reason;
    const RunResult result = run.Execute(
        [&](IProgressSink& progress, IBatchObserver&) {
            Failure failure;
            const RunResult listed =
                CNifRewriter(&progress).ListTextures(source, m_textures, &failure);
            reason = failure.Text();
            return listed;
        },
        [this](const RunReport& report) { ShowProgress(report); });
    LogSingleRunEnd(result);
    if (result != RunDone) {
        // The bar stays where the run stopped. Entries found before a failure or a stop have
        // no rows, so they are not kept.
        m_textures.clear();
        CPageRun::LogFailureReason(reason);
        return false;
    }
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(m_textures.size()));
    m_sourceLengths.reserve(m_textures.size());
    for (const TextureRef& entry : m_textures) {
        rows.append(TextureText(entry.path));
        // Kept apart from the entry because a Replace overwrites entry.path, while
        // FollowWrittenSource still needs the length the file had before.
        m_sourceLengths.push_back(static_cast<uint32_t>(entry.path.size()));
    }
    m_list->SetTextures(std::move(rows));
    // The stamp and the path are set only after a full listing, so they never describe a table
    // that was dropped.
    m_sourceStamp = stamp;
    m_strListedSource = source;
    m_progress->setValue(0);
    return true;
}

void CSinglePage::OnReplace() {
    CPageRun run;
    if (!run.Owned()) {
        return;
    }
    // A path still being edited is written as typed.
    m_list->EndEdit(false);
    // Both paths are copied once, so the checks, the run and FollowWrittenSource all speak of the
    // same files even if the edits change meanwhile.
    const std::string source = m_editSource->Bytes();
    const std::string destination = m_editDest->Bytes();
    if (source.empty()) {
        LogPrintf("No source file selected!\n");
        return;
    }
    if (destination.empty()) {
        LogPrintf("No destination file selected!\n");
        return;
    }
    // The table is also empty when nothing was listed yet or the last listing failed.
    if (m_textures.empty()) {
        LogPrintf("File has no external texture references!\n");
        return;
    }
    // The offsets are only good for the file they were taken from, unchanged. A source that
    // cannot be examined is left to the run, which says why it cannot be read.
    const FileStamp sourceNow = FileStamp::Of(source);
    // Another spelling of the listed file is accepted: after listing "a.nif", the text "./a.nif"
    // differs but gives the same device and inode. If the text is the same and the file behind it
    // was exchanged, this test lets it through and the next one stops it.
    if (source != m_strListedSource && !sourceNow.SameFile(m_sourceStamp)) {
        LogPrintf("The source file is not the one listed: press Enter to list it!\n");
        return;
    }
    // Equality covers the device and inode besides size and time, so a new file put under the old
    // name is refused even if it has the same size.
    if (sourceNow.valid && !(sourceNow == m_sourceStamp)) {
        LogPrintf("Source file has changed since it was listed!\n");
        return;
    }
    // Has to be found out before the run, because writing puts a new file in the destination's
    // place. A destination that does not exist yet has an invalid stamp, which gives false.
    const bool overSource = sourceNow.SameFile(FileStamp::Of(destination));
    // Every new path is checked before the table takes any; a path kept as listed is the file's.
    std::vector<std::string> paths(m_textures.size());
    // The new paths are gathered and checked in a loop of their own, so a refused path in the last
    // row returns with the table still untouched.
    for (size_t i = 0; i < m_textures.size(); ++i) {
        paths[i] = TextureBytes(m_list->GetItemText(static_cast<int>(i)));
        if (paths[i] != m_textures[i].path &&
            !CheckNewTexturePath("The new path of entry " + std::to_string(i), paths[i])) {
            return;
        }
    }
    // The paths the run replaces, for the rows' tool tips once it has succeeded.
    std::vector<std::pair<int, std::string>> replaced;
    for (size_t i = 0; i < m_textures.size(); ++i) {
        if (paths[i] != m_textures[i].path) {
            replaced.emplace_back(static_cast<int>(i), m_textures[i].path);
        }
        m_textures[i].path = std::move(paths[i]);
    }
    std::string reason;
    const RunResult result = run.Execute(
        [&](IProgressSink& progress, IBatchObserver&) {
            Failure failure;
            const RunResult replaced =
                CNifRewriter(&progress).ReplaceTextures(source, destination, m_textures, &failure);
            reason = failure.Text();
            return replaced;
        },
        [this](const RunReport& report) { ShowProgress(report); });
    LogSingleRunEnd(result);
    if (result == RunDone || result == RunChanged) {
        // With any other destination the listed file was not written, and its offsets and lengths
        // still hold.
        if (overSource) {
            FollowWrittenSource(source, destination);
        }
        for (const auto& [row, old] : replaced) {
            m_list->Model().NoteReplaced(row, TextureText(old));
        }
        CPageRun::ShowCompletionNotice(this, m_completion);
        if (QWidget* parent = parentWidget()) {
            parent->repaint();
        }
        m_progress->setValue(0);
    } else {
        CPageRun::LogFailureReason(reason);
    }
}

void CSinglePage::FollowWrittenSource(const std::string& source, const std::string& destination) {
    // The file is replaced as a whole, so the source path names the written file only when
    // it was the destination itself or a link to it; a second name (hard link) keeps the old
    // file and its offsets.
    const FileStamp written = FileStamp::Of(source);
    if (!written.SameFile(FileStamp::Of(destination))) {
        return;
    }
    int64_t growth = 0;
    for (size_t i = 0; i < m_textures.size(); ++i) {
        TextureRef& entry = m_textures[i];
        const auto newLength = static_cast<int64_t>(entry.path.size());
        // An entry moves by the growth of the paths in front of it, not by its own, so the shift
        // comes before growth is updated. With offsets 100 and 200, old lengths 10 and 12 and new
        // lengths 15 and 12, the first stays at 100, growth becomes 5 and the second moves to 205.
        // Shorter paths make growth negative, hence the signed arithmetic.
        entry.offset = static_cast<uint32_t>(static_cast<int64_t>(entry.offset) + growth);
        growth += newLength - static_cast<int64_t>(m_sourceLengths[i]);
        m_sourceLengths[i] = static_cast<uint32_t>(newLength);
    }
    // Without the new stamp the next Replace would take this page's own write for a foreign change
    // and refuse it.
    m_sourceStamp = written;
}

void CSinglePage::ShowProgress(const RunReport& report) {
    // The cast drops the remainder: a fraction of 0.25 sets the bar to 250 of its 1000 steps.
    m_progress->setValue(static_cast<int>(report.fraction * kProgressRange));
}

void CSinglePage::LoadSettings(HKEY key) {
    CPage::LoadSettings(key);
    // A start-up whose listing succeeded shows an empty log.
    if (!m_editSource->text().isEmpty() && platform::FileExists(m_editSource->Bytes()) &&
        LoadTextureList()) {
        ClearLog();
    }
    // Comes after the stored values are loaded, so the default only fills a prefix that was
    // missing or saved empty.
    if (m_editPrefix->text().isEmpty()) {
        m_editPrefix->setText(QStringLiteral("textures\\"));
    }
    update();
    repaint();
}
