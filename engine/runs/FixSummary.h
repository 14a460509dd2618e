#pragma once

#include <cstddef>

// What a fix counted: the line its log ends with.
struct FixSummary {
    size_t models = 0;  // models written (or, in a dry run, that would be)
    size_t fixed = 0;   // paths changed in them
    size_t unfixed = 0; // paths that lead nowhere and have no proposal
    size_t refused = 0; // models left out: changed since the check, or not to be written there
};
