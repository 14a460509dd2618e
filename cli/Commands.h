#pragma once

#include "CommandLine.h"

#include <cstdio>

// Exit statuses of the command-line front end.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

// Runs a parsed request. The run's log goes to out for replace and batch (as the window's log
// pane shows it) and to err for list, whose out gets the texture table.
int RunRequest(const CliRequest& request, std::FILE* out, std::FILE* err);

// Parses and runs argv[1..]; usage errors are reported on err.
int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);
