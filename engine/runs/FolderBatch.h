#pragma once

#include "BatchOptions.h"
#include "Failure.h"
#include "OrderedPool.h" // DefaultBatchJobs, the front ends' number of jobs
#include "ProgressSink.h"
#include "ReplacementRule.h"
#include "RunResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a batch tells besides its log and its progress: which file has its turn to be written,
// and when it is done. Called on the thread that runs the batch, in log order.
class IBatchObserver {
public:
    // File index (counted from 0) of total, name relative to both folders, has its turn.
    virtual void OnFileBegin(int32_t index, int32_t total, const std::string& name) = 0;
    // That file has been written, copied or skipped, and its lines logged.
    virtual void OnFileEnd(int32_t index) = 0;

protected:
    ~IBatchObserver() = default;
};

// The checks a front end makes before a folder batch, with their log lines: the folder texts,
// and a missing destination created (one level; in a dry run only checked that it could be).
// mayCreate is asked first, when given; a no ends the checks without a line. False when the
// run cannot start; failure, when given, then says why where the system said why.
bool PrepareBatchFolders(const std::string& sourceDir, const std::string& destinationDir,
                         bool dryRun, const std::function<bool()>& mayCreate = {},
                         Failure* failure = nullptr);

// The folder batch, of the window and of the command line. Lists the *.nif files of sourceDir
// (with options.recursive those of every sub-folder too) in byte order of their relative paths,
// rewrites each by the rules into the same relative path under destinationDir, logs each
// file's name and outcome, and returns RunChanged when a file was changed, RunDone when none
// was, RunFailed at the first file that fails (later files are not touched) and RunCancelled
// when progress answered false.
//
// Workers read and rebuild files ahead, each into buffers of its own with its log lines kept
// per file, and write new files unnamed; the calling thread alone names and writes the files,
// in order, and only then logs each file's lines, so that the log, the files written and the
// result are those of a run with one job whatever the number of jobs, and a run that stops or
// fails has written exactly the files it logged. Each file is written at most once: a name
// that leads to a file the run has written already is logged and passed over.
//
// The lines go to the calling thread's log sink and end with the batch's closing lines
// (LogBatchEnd). progress (may be null) gets (0, n, 0.0) once the files are listed, the reports
// of the file whose turn it is as (k, n, fraction), and (k, n, 0.0) once file k is done; with
// more than one job it is also called from the worker of the file whose turn it is, so it must
// be callable from any thread. observer (may be null) is told of each file's turn. failure,
// when given, receives why a failed run failed (the file that failed and what was wrong), and
// is empty after any other run.
RunResult RunFolderBatch(const std::string& sourceDir, const std::string& destinationDir,
                         const std::vector<ReplacementRule>& rules, const BatchOptions& options,
                         IProgressSink* progress, IBatchObserver* observer = nullptr,
                         Failure* failure = nullptr);
