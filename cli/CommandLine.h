#pragma once

#include <cstdio>

// Runs varnhold-cli with argv[1..]: the command the first argument names, or --help and
// --version. Usage errors are reported on err; the status is the process's exit status.
int RunCommandLine(int argc, char** argv, std::FILE* out, std::FILE* err);
