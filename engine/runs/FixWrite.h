#pragma once

#include "Failure.h"
#include "FixPlan.h"
#include "FixSummary.h"
#include "ProgressSink.h"
#include "RunResult.h"

#include <cstddef>
#include <string>
#include <vector>

// The plans a fix writes, in their order, as they become known: another thread may still be
// making them while the first are written.
class IFixPlans {
public:
    // Plan index, waiting until it is known; null when there is no such plan.
    virtual const FixPlan* Plan(size_t index) = 0;
    // How many plans there are, or at most while they are still being made.
    virtual size_t Total() const = 0;

protected:
    ~IFixPlans() = default;
};

struct FixWriteOptions {
    int jobs = 1;        // threads that read, rebuild and write models ahead of their turn
    bool dryRun = false; // log the plan, write nothing
};

// Writes each plan's model into outDir at its path under its Data folder (its layer), an
// archived model at its name in the archive, with exactly the planned paths changed and the
// header tables kept true. Models go in the plans' order, whatever the number of jobs; each is
// read again and left out, named, when a planned path's bytes are no longer what the check
// read, when its name would lead outside outDir, or when a link or a file stands where its
// folder or its file goes in outDir: nothing outside outDir is ever written. The log has each
// model, its "  old => new" lines, and ends with the counts (LogFixEnd).
//
// A model that cannot be written ends the run, as a folder batch ends: the models before stay
// written, the log names the one that failed (RunFailed, failure says why). RunFailed too when
// outDir cannot be created; RunCancelled when progress answered false, between two models.
// progress (may be null) gets (0, n, 0.0) first and (k, n, 1.0) once model k is done, n being
// plans.Total() at the time.
RunResult RunFixPlans(IFixPlans& plans, const std::string& outDir, const FixWriteOptions& options,
                      IProgressSink* progress, FixSummary& summary, Failure* failure = nullptr);
// The same for plans all known.
RunResult RunFixPlans(const std::vector<FixPlan>& plans, const std::string& outDir,
                      const FixWriteOptions& options, IProgressSink* progress, FixSummary& summary,
                      Failure* failure = nullptr);
