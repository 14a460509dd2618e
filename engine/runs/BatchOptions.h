#pragma once

#include <chrono>
#include <cstdint>

// Bytes of files in flight (read, rebuilt, not yet written) that the workers of a parallel run
// may hold together; the file whose turn it is to be written may always go beyond it, so peak
// memory stays within about twice the largest file plus this.
inline constexpr uint64_t kBatchMemoryBudget = 64ull << 20;

// The most worker threads a batch takes.
inline constexpr int kMaxBatchJobs = 64;

struct BatchOptions {
    bool onlyModified = false; // files in which no rule matched are not written
    bool recursive = false;    // the sub-folders' files too, under the same relative paths
    bool dryRun = false;       // everything but writing and creating
    int jobs = 1;              // worker threads; 1 runs every step on the calling thread
    uint64_t memoryBudget = kBatchMemoryBudget;
    // The pause after each rewritten reference, in each file's rebuild; files rebuilt side by
    // side pause side by side.
    std::chrono::milliseconds referencePause{0};
};
