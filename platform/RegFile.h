#pragma once

#include "RegKey.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// The text form of a hive. Two dialects are read:
// - regedit's, "Windows Registry Editor Version 5.00" (or the older "REGEDIT4"), whose sections
//   name the hive in full ("[HKEY_CURRENT_USER\Software\...]"); this one is also written;
// - Wine's, "WINE REGISTRY Version 2", whose sections are relative to the hive, escape their
//   backslashes and carry a timestamp, and whose texts are UTF-16 (read here as UTF-8).
// A UTF-8 byte-order mark is skipped, and a file that starts with the UTF-16LE one (as regedit
// exports) is read as UTF-16, its texts becoming UTF-8. Text without a known header reads as
// nothing; within one, a line that does not parse is passed over, and so are the values under a
// section header that does not.
namespace reg {

// What reading a text found.
struct RegTextReport {
    bool isRegistry = false;    // it starts with a header this reader knows
    size_t linesPassedOver = 0; // lines whose content was not taken, comments and blanks aside
};

// Adds the keys and values of text (a file's bytes) to root. rootName is the hive as regedit
// sections spell it; sections of other hives are passed over.
RegTextReport ParseRegText(std::string_view text, std::string_view rootName, CRegKey& root);

// The regedit form of root and everything under it. Every key gets a section, so that empty
// keys survive; each value keeps its type and exact bytes.
std::string FormatRegText(const CRegKey& root, std::string_view rootName);

// What was found at a hive's file, and so what a write may do with it.
enum class RegFileState {
    Missing,   // no such file (or no folder for it): the first write creates it
    Read,      // read whole: a write replaces it
    Damaged,   // no registry file, or parts of it were passed over: kept aside before a write
    Unopenable // it exists but cannot be opened or read as a file: never written
};

struct RegFileContent {
    std::shared_ptr<CRegKey> root; // never null; empty unless something could be read
    RegFileState state = RegFileState::Missing;
    std::string original; // the file's bytes when Damaged, to be kept aside
};

// Reads the hive the file holds, its root named rootName. Never blocks on a pipe or device.
RegFileContent LoadRegFile(const std::string& path, std::string_view rootName);

// Writes root to path through a temporary file in the same folder that then replaces it, so
// the file is always either the old or the new one whole. Creates the folder when missing.
bool SaveRegFile(const std::string& path, std::string_view rootName, const CRegKey& root);

// Stores bytes in a new file beside path, with path's permission bits: path + ".bad", else the
// first free of ".bad.1", ".bad.2", ...; an existing file is never replaced. The name used,
// empty on failure.
std::string KeepAsideRegFile(const std::string& path, std::string_view bytes);

} // namespace reg
