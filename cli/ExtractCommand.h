/*
 * Declares the extract command's entry point, which takes its arguments as plain strings, together
 * with its usage line and help text.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

inline constexpr char kExtractUsage[] = "varnhold-cli extract ARCHIVE NAME DEST\n";
inline constexpr char kExtractSummary[] =
    "extract  writes the file NAME of the BSA archive ARCHIVE (as meshes\\x.nif, in any case) to\n"
    "         DEST, creating its folders; an existing DEST is never overwritten.\n";

int RunExtractCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);
