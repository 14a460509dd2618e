/*
 * Turns the result of a run, with its counts where there are any, into closing log lines. Each
 * function tests for RunCancelled and RunFailed by name, so any other result counts as completed.
 */
#include "RunEnd.h"

#include "Log.h"

void LogBatchEnd(RunResult result, bool dryRun) {
    // A dry run that completes gets only the dry-run line, without the success line; one that is
    // stopped gets both the abort line and the dry-run line.
    if (result == RunCancelled) {
        LogPrintf("\nAborted.\n");
    } else if (result != RunFailed && !dryRun) {
        LogPrintf("Operation completed successfully.\n");
    }
    if (dryRun) {
        LogPrintf("Dry run: nothing written.\n");
    }
}

void LogCheckEnd(RunResult result, const CheckSummary& summary) {
    if (result == RunCancelled) {
        LogPrintf("\nAborted.\n");
        return;
    }
    if (result == RunFailed) {
        return;
    }
    LogPrintf("Models: %zu; texture paths: %zu.\n", summary.models, summary.paths);
    LogPrintf("Missing: %zu; found loose: %zu; found in archives: %zu; found with \"textures\\\" "
              "in front: %zu.\n",
              summary.missing, summary.loose, summary.archive, summary.prefixed);
    LogPrintf("Scans that ended early at a length field that was not valid: %zu; models and "
              "archives that could not be read: %zu.\n",
              summary.endedEarly, summary.unreadable);
    // noIni matters only when no INI decided the archives; with neither set, nothing more is
    // logged.
    if (summary.archivesFromIni) {
        LogPrintf("Found only in archives the game does not load: %zu.\n", summary.unloaded);
    } else if (summary.noIni) {
        LogPrintf("No game INI was found: every archive counts as loaded.\n");
    }
}

void LogSingleRunEnd(RunResult result) {
    if (result == RunCancelled) {
        LogPrintf("Aborted.\n");
    } else if (result != RunFailed) {
        LogPrintf("Operation completed successfully.\n");
    }
}

void LogFixEnd(RunResult result, const FixSummary& summary, bool dryRun) {
    if (result == RunFailed) {
        return;
    }
    // Logged before the abort line, as models handled before a stop still count.
    LogPrintf("Models %s: %zu; paths fixed: %zu; paths left without a proposal: %zu; models "
              "left out: %zu.\n",
              dryRun ? "to write" : "written", summary.models, summary.fixed, summary.unfixed,
              summary.refused);
    if (result == RunCancelled) {
        LogPrintf("\nAborted.\n");
    }
}
