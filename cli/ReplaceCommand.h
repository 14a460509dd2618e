#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

inline constexpr char kReplaceUsage[] = "varnhold-cli replace SOURCE DEST [INDEX=PATH]...\n";
inline constexpr char kReplaceSummary[] =
    "replace  writes SOURCE to DEST with the listed entries INDEX given new paths.\n";

struct ReplaceRequest {
    std::string source;
    std::string destination;
    std::vector<std::pair<uint32_t, std::string>> newPaths; // INDEX=PATH, in order
};

bool ParseReplaceArgs(const std::vector<std::string>& args, ReplaceRequest& request,
                      std::string& error);
int RunReplaceCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
