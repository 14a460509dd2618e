#pragma once

#include <string>

// Where the product's game (GameDescription.h) is, from the game's own registry entry.
namespace reg {

// The path without its last character when that is a backslash (one only, also when there
// are several).
std::string StripTrailingBackslash(const std::string& path);

// The Windows path of the game's Data folder: the value of the game's registry key ("Installed
// Path" of "SOFTWARE\Bethesda Softworks\Oblivion") under HKEY_LOCAL_MACHINE, else under
// HKEY_CURRENT_USER, followed by "\Data"; empty when the key is missing or its value is not a
// text of at most 259 characters. A key under HKEY_LOCAL_MACHINE without a usable value gives
// empty: the one under HKEY_CURRENT_USER is then not asked.
std::string GetGameDataPath();

// The Linux path for a Windows path of the Wine prefix: C: through the prefix's dosdevices/c:
// when that exists, else drive_c; Z: is the root folder; other drives go through
// dosdevices/<letter>:. A drive that is a symbolic link is given as the folder the link names.
// Backslashes become slashes; an empty path stays empty, and so does a drive path when there is no
// prefix.
std::string MapWindowsPath(const std::string& windowsPath, const std::string& prefix);

// The Wine prefix whose system.reg is HKEY_LOCAL_MACHINE.
std::string GetWinePrefix();

// GetGameDataPath mapped into that prefix.
std::string GetGameDataFolder();

// The game's own folder (its value without one trailing backslash) mapped into that prefix;
// empty when the registry does not give it.
std::string GetGameFolder();

} // namespace reg
