/*
 * Declares the check command's help texts, the request that holds its arguments, and the functions
 * that parse those arguments and run the command on two output streams.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline constexpr char kCheckUsage[] = "varnhold-cli check [DATA_DIR] [--json]\n";
// The first line pads the command's name to nine characters and the later lines start with nine
// spaces, so all the text lines up in the tenth column.
inline constexpr char kCheckSummary[] =
    "check    prints MODEL<TAB>INDEX<TAB>PATH for every texture path of the models of DATA_DIR\n"
    "         (default: the game's Data folder) that leads to no loose file and no name in its\n"
    "         archives, then a summary on standard error; with --json one object per path,\n"
    "         with its \"status\" (missing, loose, archive, prefixed) and where it was found.\n"
    "         Exit status 1 when a path is missing or a model cannot be read.\n";

struct CheckRequest {
    std::string dataDir; // empty: the game's Data folder
    bool json = false;   // every path as a JSON object, not the missing ones as a table
};

bool ParseCheckArgs(const std::vector<std::string>& args, CheckRequest& request,
                    std::string& error);
int RunCheckCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
