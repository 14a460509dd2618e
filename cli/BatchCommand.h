#pragma once

#include "FolderBatch.h"
#include "ReplacementRule.h"

#include <string>
#include <vector>

struct CommandArgs;

struct BatchRequest {
    std::string source;                 // SOURCE_DIR
    std::string destination;            // DEST_DIR
    std::vector<ReplacementRule> rules; // in the order given
    BatchOptions options;               // jobs 0 until the default is taken
    bool ignoreCase = false;            // every rule matches ASCII letters in either case
};

// The request that batch's arguments make, as the parser found them for batch's row; false with the
// usage error's message when a rule's pattern is empty or its replacement holds a byte that is no
// path character.
bool BatchRequestFromArgs(const CommandArgs& args, BatchRequest& request, std::string& error);
