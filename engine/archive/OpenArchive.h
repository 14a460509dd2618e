#pragma once

#include "Archive.h"
#include "Failure.h"

#include <memory>
#include <string>
#include <string_view>

// Opens the archive at path as the kind its first bytes show (a file too short to show them is
// taken as the kind its extension names). Null with the failure when it cannot be opened, is of
// no kind read, or its tables are damaged.
std::unique_ptr<CArchive> OpenArchive(const std::string& path, Failure& failure);

// True when name ends in the extension of a kind of archive read (".bsa", ".ba2"), without
// regard to ASCII case: the files of a Data folder that are archives.
bool IsArchiveName(std::string_view name);
