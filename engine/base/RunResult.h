#pragma once

#include <cstdint>

// Result of every run and of one file of a folder run.
enum RunResult : int32_t {
    RunFailed = 0,   // an error was logged; no (further) output was written
    RunDone = 1,     // completed; for a file rewritten by rules, no reference matched
    RunChanged = 2,  // completed, and at least one reference matched a rule
    RunCancelled = 3 // the progress sink answered false
};
