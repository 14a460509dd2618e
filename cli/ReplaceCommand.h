#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CommandArgs;

struct ReplaceRequest {
    std::string source;
    std::string destination;
    std::vector<std::pair<uint32_t, std::string>> newPaths; // INDEX=PATH, in order
};

// The request that replace's arguments make, as the parser found them for replace's row; false with
// the usage error's message when an INDEX=PATH is malformed, repeats an index or holds a byte that
// is no path character.
bool ReplaceRequestFromArgs(const CommandArgs& args, ReplaceRequest& request, std::string& error);
