#pragma once

#include "FolderBatch.h"
#include "ReplacementRule.h"

#include <cstdio>
#include <string>
#include <vector>

inline constexpr char kBatchUsage[] =
    "varnhold-cli batch SOURCE_DIR DEST_DIR [OPTION]... RULE [RULE]...\n"
    "    RULE is  --anywhere PATTERN REPLACEMENT | --beginning PATTERN REPLACEMENT"
    " | --end PATTERN REPLACEMENT\n";
inline constexpr char kBatchSummary[] =
    "batch    rewrites every *.nif file of SOURCE_DIR into DEST_DIR by the rules, in order.\n";
inline constexpr char kBatchOptions[] =
    "batch options:\n"
    "  --only-modified     skip the files in which no rule matched instead of copying them\n"
    "  -i, --ignore-case   match the patterns' ASCII letters without regard to case\n"
    "  -r, --recursive     also the files of all sub-folders, to the same relative paths\n"
    "  -n, --dry-run       print the log the run would print; write and create nothing\n"
    "  -j, --jobs N        rewrite with N threads (default: the processors, at most 6)\n";

struct BatchRequest {
    std::string source;                 // SOURCE_DIR
    std::string destination;            // DEST_DIR
    std::vector<ReplacementRule> rules; // in the order given
    BatchOptions options;               // jobs 0 until the default is taken
    bool ignoreCase = false;            // every rule matches ASCII letters in either case
};

bool ParseBatchArgs(const std::vector<std::string>& args, BatchRequest& request,
                    std::string& error);
int RunBatchCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
