#pragma once

#include "TextureRef.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

inline constexpr char kListUsage[] = "varnhold-cli list [--json] FILE\n";
inline constexpr char kListSummary[] =
    "list     prints INDEX<TAB>OFFSET<TAB>PATH for every texture reference of FILE (control\n"
    "         bytes of a path as \\xHH); with --json one object per reference, its path's\n"
    "         bytes as Latin-1 characters.\n";

struct ListRequest {
    std::string file;
    bool json = false; // JSON objects, not a table
};

bool ParseListArgs(const std::vector<std::string>& args, ListRequest& request, std::string& error);
int RunListCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

// Text as a JSON string's contents: the bytes taken as Latin-1 characters, so that every byte
// comes back unchanged; everything outside printable ASCII is escaped.
void PrintJsonBytes(std::FILE* out, const std::string& bytes);

// A path of the plain listing: control bytes, which would break the table's rows, as \xHH.
void PrintPlainPath(std::FILE* out, const std::string& path);

// A reference's "index", "offset" and "path" members of a JSON object, without the braces.
void PrintJsonReferenceFields(std::FILE* out, size_t index, const TextureRef& ref);
