// The Multi page's whole run (offscreen main window, log pane attached, bars moving) against
// the engine's sequential folder run alone, both with the engine's pause at zero, or both
// with the product's pause.
#include "WindowBench.h"

#include "EngineSinks.h"

#include "Log.h"
#include "LogEdit.h"
#include "MainDlg.h"
#include "MultiPage.h"
#include "NifRewriter.h"
#include "PathEdit.h"
#include "RegValues.h"
#include "Registry.h"
#include "RuleListCtrl.h"
#include "TextBytes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <string>

namespace {

// Every model has a .dds reference, so every file is rebuilt and written.
const std::vector<ReplacementRule> kRules = {{".dds", ".tga", End},
                                             {"textures\\", "tex\\", Beginning}};

std::string Bytes(const QString& path) {
    return NameBytes(path);
}

int FileCount(const QString& folder) {
    return static_cast<int>(QDir(folder).entryList(QDir::Files).size());
}

bool RunCase(const BenchSetup& setup, std::chrono::milliseconds pause, double target) {
    const QString engineOut = QDir(setup.scratch).filePath(QStringLiteral("engine"));
    const QString pageOut = QDir(setup.scratch).filePath(QStringLiteral("page"));

    // The completion box switched off, as its "Do not show again." does, before the window
    // reads its settings.
    reg::HKEY key = nullptr;
    if (reg::RegCreateKeyA(reg::HKEY_CURRENT_USER, "Software\\Corvane\\Tarrow", &key) ==
        reg::ERROR_SUCCESS) {
        reg::SetDword(key, "mcpop", 0);
        reg::RegCloseKey(key);
    }
    CMainDlg window;
    window.show();
    auto* page = window.findChild<CMultiPage*>();
    auto* log = window.findChild<CLogEdit*>();
    page->SetReferencePause(pause);
    page->findChild<CPathEdit*>(QStringLiteral("idc%1").arg(IDC_MULTI_SOURCE))
        ->setText(setup.models);
    page->findChild<CPathEdit*>(QStringLiteral("idc%1").arg(IDC_MULTI_DEST))->setText(pageOut);
    page->findChild<QAbstractButton*>(QStringLiteral("idc%1").arg(IDC_MULTI_ONLYMOD))
        ->setChecked(false);
    for (const ReplacementRule& rule : kRules) {
        page->RuleList()->Model().AppendRow(
            RuleRow{TextureText(rule.pattern), TextureText(rule.replacement),
                    WordsText(RuleLocationText(rule.location)), true});
    }

    CStringLog engineLog;
    RunResult engineResult = RunFailed;
    const BenchSide engine{"engine ProcessFolder alone (one job)",
                           [&] {
                               MakeEmptyFolder(engineOut);
                               engineLog.Clear();
                           },
                           [&] {
                               SetLogSink(&engineLog);
                               CGoOn progress;
                               CNifRewriter rewriter(&progress);
                               rewriter.SetReferencePause(pause);
                               engineResult = rewriter.ProcessFolder(
                                   Bytes(setup.models), Bytes(engineOut), kRules, false);
                               SetLogSink(log);
                           }};
    const BenchSide windowRun{"Multi page Start", [&] { MakeEmptyFolder(pageOut); },
                              [&] {
                                  page->OnStart();
                                  // The pane shows the run's last lines, as a user would see them.
                                  QCoreApplication::processEvents();
                              }};
    const double ratio = CompareSides("Multi run", setup, engine, windowRun);
    QString shown = log->WindowText() + log->PendingText();
    const bool ok = engineResult == RunChanged && FileCount(engineOut) == setup.files &&
                    FileCount(pageOut) == setup.files &&
                    shown.endsWith(QStringLiteral("Operation completed successfully.\r\n"));
    if (!ok) {
        std::printf("  engine result %d, %d and %d files written, log ends \"%s\"\n",
                    static_cast<int>(engineResult), FileCount(engineOut), FileCount(pageOut),
                    qPrintable(shown.right(40)));
    }
    PrintTarget(ok, ratio, target);
    if (pause.count() > 0) {
        window.close();
        return ok;
    }
    // The same run with the page's log lines collected instead of shown: what the log pane
    // costs, apart from the page's own serving of the window and drawing of the bars.
    const BenchSide withoutPane{"Multi page Start, no pane", [&] { MakeEmptyFolder(pageOut); },
                                [&] {
                                    SetLogSink(&engineLog);
                                    page->OnStart();
                                    SetLogSink(log);
                                }};
    CompareSides("Multi run, log pane detached", setup, engine, withoutPane);
    window.close();
    return ok;
}

} // namespace

bool MultiRunCase(const BenchSetup& setup) {
    return RunCase(setup, std::chrono::milliseconds(0), 1.3);
}

bool MultiPausedCase(const BenchSetup& setup) {
    return RunCase(setup, std::chrono::milliseconds(1), 0.3);
}
