#pragma once

#include "CheckSummary.h"
#include "FixSummary.h"
#include "RunResult.h"

// The closing lines of the runs, written once, after everything else the run logs. A run that
// failed has no closing line of its own: its last line says why.

// The folder batch: "\nAborted.\n" after a stop, "Operation completed successfully.\n" after a
// run that completed; a dry run then adds "Dry run: nothing written.\n" whatever the result.
// Written by the batch itself.
void LogBatchEnd(RunResult result, bool dryRun);

// The texture check: "\nAborted.\n" after a stop, its summary after a check that completed.
// Written by the check itself.
void LogCheckEnd(RunResult result, const CheckSummary& summary);

// A single-file run (a listing, a replacement): "Aborted.\n" after a stop, "Operation completed
// successfully.\n" after a run that got to its end. Written by the front end's one place after
// the run, once what the run gave is shown: a replacement lists its file first, and that
// listing's lines are not the replacement's.
void LogSingleRunEnd(RunResult result);

// A fix written into a folder of its own: its counts after a fix that completed or was stopped,
// then "\nAborted.\n" after a stop. Written by the fix itself.
void LogFixEnd(RunResult result, const FixSummary& summary, bool dryRun);
