#pragma once

#include "ReplacementRule.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The most worker threads a batch takes.
inline constexpr int kMaxJobs = 64;

enum class CliCommand { Help, Version, List, Replace, Batch };

// What the command line asks for; which fields are used depends on the command.
struct CliRequest {
    CliCommand command = CliCommand::Help;
    std::string source;                                     // FILE, SOURCE or SOURCE_DIR
    std::string destination;                                // DEST or DEST_DIR
    std::vector<std::pair<uint32_t, std::string>> newPaths; // replace: INDEX=PATH, in order
    std::vector<ReplacementRule> rules;                     // batch, in the order given
    bool onlyModified = false;                              // batch
    bool json = false;                                      // list: JSON objects, not a table
    bool ignoreCase = false; // batch: every rule matches ASCII letters in either case
    bool recursive = false;  // batch: the sub-folders' files too
    bool dryRun = false;     // batch: log only, write and create nothing
    int jobs = 0;            // batch: worker threads; 0 for the default
};

// Parses argv[1..]. On a usage error returns false with a message for the user in error.
bool ParseCommandLine(const std::vector<std::string>& args, CliRequest& request,
                      std::string& error);

extern const char* const kUsage;
