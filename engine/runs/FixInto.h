#pragma once

#include "CheckSummary.h"
#include "Failure.h"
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

struct FixSummary {
    size_t models = 0;  // models written (or, in a dry run, that would be)
    size_t fixed = 0;   // paths changed in them
    size_t unfixed = 0; // paths that lead nowhere and have no proposal
    size_t refused = 0; // models left out: changed since the check, or not writable
};

// Whether folder is dataDir or lies inside it, after links and "..": a fix folder there would
// become part of what the game loads and what the check reads.
bool FolderInside(const std::string& folder, const std::string& dataDir);

// Checks dataDir as RunTextureCheck does, then writes every model with at least one proposed
// fix into outDir at its path under dataDir, or in a layered check under its layer (an archived
// model at its name in the archive), with exactly the proposed paths changed and the header tables
// kept true, through the engine's safe writing. Nothing outside outDir is written; an archived name
// that would lead outside it is refused. Each model is read again and refused, named, when a
// proposed path's bytes are no longer what the check read. The log has each model, its "  old =>
// new" lines, and ends with the counts. RunFailed when the check failed or outDir could not be
// created; a model left out is counted in summary.refused.
RunResult RunFixInto(const std::string& dataDir, const std::string& outDir,
                     const FixOptions& options, IProgressSink* progress, CheckSummary& check,
                     FixSummary& summary, Failure* failure = nullptr);
