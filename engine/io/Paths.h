#pragma once

#include "Failure.h"

#include <string>
#include <string_view>
#include <vector>

// True when name ends in extension (".nif"), without regard to ASCII case.
bool HasExtension(std::string_view name, std::string_view extension);
// True when name ends in .nif, without regard to case.
bool HasNifExtension(std::string_view name);

// Appends the names (no folder) of the entries directly in folder that match *.nif, without
// regard to case, sorted in byte order. True when at least one name was listed; failure, when
// given, says why a folder could not be listed.
bool ListNifFiles(const std::string& folder, std::vector<std::string>& names,
                  Failure* failure = nullptr);

// True when path names a folder whose entries can be listed; failure, when given, says why not.
bool IsDirectory(const std::string& path, Failure* failure = nullptr);

// The folder a path names an entry of: "." for a bare name, "/" for an entry of the root.
std::string ParentFolder(const std::string& path);

// Joins a folder and a name with one separator, as typed: a folder that already ends in one
// gives a doubled separator, which the file system reads as one.
std::string JoinPath(const std::string& folder, const std::string& name);
