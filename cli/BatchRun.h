#pragma once

#include "Log.h"
#include "NifRewriter.h"
#include "ProgressSink.h"
#include "ReplacementRule.h"

#include <cstdint>
#include <string>
#include <vector>

class CTerminalProgress;

// Bytes of files in flight (read, rebuilt, not yet written) that the workers of a parallel run
// may hold together; the file whose turn it is to be written may always go beyond it, so peak
// memory stays within about twice the largest file plus this.
inline constexpr uint64_t kBatchMemoryBudget = 64ull << 20;

struct BatchOptions {
    bool onlyModified = false; // files in which no rule matched are not written
    bool recursive = false;    // the sub-folders' files too, under the same relative paths
    bool dryRun = false;       // everything but writing and creating
    int jobs = 1;              // worker threads; 1 runs every step on the calling thread
    uint64_t memoryBudget = kBatchMemoryBudget;
};

// What the run shows besides its log: the terminal's progress line, if any, and whether the
// log goes to the same terminal (the line is then taken away before each file's lines).
struct BatchDisplay {
    CTerminalProgress* line = nullptr;
    bool logOnTerminal = false;
};

// The online processors this process may run on, at most 6: more threads than that only
// contend for the destination folder.
int DefaultBatchJobs();

// The command line's folder batch. Logs what the window's folder run logs, file by file in
// byte order of the names, and returns what it returns; stop answers whether to go on and
// must be callable from any thread. Workers read and rebuild files ahead, each into buffers of
// its own with its log lines kept per file; the calling thread alone writes the files, in
// order, and only then hands each file's lines to output, so that the log, the files written
// and the result are those of a run with one job whatever the number of jobs, and a run that
// stops or fails has written exactly the files it logged. The process-wide log sink is
// replaced for the duration of the call and output installed again at the end.
RunResult RunFolderBatch(const std::string& sourceDir, const std::string& destinationDir,
                         const std::vector<ReplacementRule>& rules, const BatchOptions& options,
                         ILogSink& output, IProgressSink& stop, const BatchDisplay& display);
