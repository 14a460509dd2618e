// The Single page's listing of one large model (offscreen main window, log pane attached, bar
// moving, list rows filled) against the engine's listing alone.
#include "WindowBench.h"

#include "EngineSinks.h"

#include "ControlIds.h"
#include "DialogBuilder.h"
#include "Log.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "NifLikeData.h"
#include "NifRewriter.h"
#include "PathEdit.h"
#include "SinglePage.h"
#include "TextBytes.h"
#include "TextureListCtrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>

namespace {

// 64 MiB over 2048 references gives MakeNifLikeData an interval of 32768 bytes between them.
constexpr size_t kModelSize = 64u * 1024 * 1024;
constexpr size_t kReferences = 2048;

} // namespace

// Writes one generated model to the scratch folder, then has CompareSides run the engine's listing
// and the page's listing of that same file. The result is true only if both sides found every
// generated reference and the log ends with the success line.
bool SingleListCase(const BenchSetup& setup) {
    const QString model = QDir(setup.scratch).filePath(QStringLiteral("large.nif"));
    // The seed is fixed, so each run of the case lists the same bytes. The checks below use
    // data.references, the count really written, not kReferences.
    const NifLikeData data = MakeNifLikeData(kModelSize, kModelSize / kReferences, 1);
    if (!WriteFile(model, data.bytes)) {
        return false;
    }
    std::printf("one model of %zu bytes with %zu references\n", data.bytes.size(), data.references);

    CMainDlg window;
    window.show();
    window.SelectPage(1);
    auto* page = window.findChild<CSinglePage*>();
    auto* log = window.findChild<CLogEdit*>();
    GetDlgItemAs<CPathEdit>(page, IDC_SINGLE_SOURCE)->setText(model);
    const CTextureListCtrl* list = GetDlgItemAs<CTextureListCtrl>(page, IDC_SINGLE_LIST);

    CStringLog engineLog;
    std::vector<TextureRef> table;
    RunResult engineResult = RunFailed;
    const BenchSide engine{"engine ListTextures alone",
                           [&] {
                               // Emptied before a run, so that entries of an earlier one cannot
                               // count towards the size checked at the end.
                               table.clear();
                               engineLog.Clear();
                           },
                           [&] {
                               SetLogSink(&engineLog);
                               CGoOn progress;
                               CNifRewriter rewriter(&progress);
                               engineResult = rewriter.ListTextures(NameBytes(model), table);
                               // The pane becomes the sink again, because the page's side logs
                               // through it and the check below reads its text.
                               SetLogSink(log);
                           }};
    bool listed = false;
    const BenchSide pageRun{"Single page listing", [] {},
                            [&] {
                                listed = page->LoadTextureList();
                                // The rows and the log's lines painted, as a user would see them.
                                QCoreApplication::processEvents();
                            }};
    // The setup's file count is for the folder of models; this case handles a single file.
    BenchSetup one = setup;
    one.files = 1;
    const double ratio = CompareSides("Single listing", one, engine, pageRun);
    // Both texts are joined, so the closing line is found even while it is still pending.
    const QString shown = log->WindowText() + log->PendingText();
    const bool ok = engineResult == RunDone && listed && table.size() == data.references &&
                    list->GetItemCount() == static_cast<int>(data.references) &&
                    shown.endsWith(QStringLiteral("Operation completed successfully.\r\n"));
    if (!ok) {
        std::printf("  engine result %d with %zu entries, page %s with %d rows\n",
                    static_cast<int>(engineResult), table.size(), listed ? "listed" : "failed",
                    list->GetItemCount());
    }
    PrintTarget(ok, ratio);
    window.close();
    return ok;
}
