#pragma once

#include "RegKey.h"

#include <memory>
#include <string>
#include <string_view>

// The text form of a hive. Two dialects are read:
// - regedit's, "Windows Registry Editor Version 5.00", whose sections name the hive in full
//   ("[HKEY_CURRENT_USER\Software\...]"); this one is also written;
// - Wine's, "WINE REGISTRY Version 2", whose sections are relative to the hive, escape their
//   backslashes and carry a timestamp, and whose texts are UTF-16 (read here as UTF-8).
// Text that is not a registry file reads as nothing; within one, a line that does not parse is
// passed over, and so are the values under a section header that does not.
namespace reg {

// Adds the keys and values of text to root. rootName is the hive as regedit sections spell it;
// sections of other hives are passed over.
void ParseRegText(std::string_view text, std::string_view rootName, CRegKey& root);

// The regedit form of root and everything under it. Every key gets a section, so that empty
// keys survive; each value keeps its type and exact bytes.
std::string FormatRegText(const CRegKey& root, std::string_view rootName);

// The hive the file holds, its root named rootName; empty when the file is missing, unreadable
// or damaged.
std::shared_ptr<CRegKey> LoadRegFile(const std::string& path, std::string_view rootName);

// Writes root to path through a temporary file in the same folder that then replaces it, so
// the file is always either the old or the new one whole. Creates the folder when missing.
bool SaveRegFile(const std::string& path, std::string_view rootName, const CRegKey& root);

} // namespace reg
