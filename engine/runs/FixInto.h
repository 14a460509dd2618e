#pragma once

#include "CheckSummary.h"
#include "Failure.h"
#include "FixSummary.h"
#include "ProgressSink.h"
#include "RunResult.h"
#include "TextureCheck.h"

#include <cstddef>
#include <string>
#include <vector>

struct FixOptions {
    CheckOptions check;  // the check whose proposals are written: its jobs, layers, settings
    bool dryRun = false; // log the plan, write nothing
};

// Whether folder is dataDir or lies inside it, after links and "..": a fix folder there would
// become part of what the game loads and what the check reads.
bool FolderInside(const std::string& folder, const std::string& dataDir);

// Checks dataDir as RunTextureCheck does, then writes every model with at least one proposed
// fix into outDir as RunFixPlans writes it, with the check's jobs. progress gets the check's
// reports, then the writing's. RunFailed when the check failed or the writing failed; a model
// left out is counted in summary.refused.
RunResult RunFixInto(const std::string& dataDir, const std::string& outDir,
                     const FixOptions& options, IProgressSink* progress, CheckSummary& check,
                     FixSummary& summary, Failure* failure = nullptr);
