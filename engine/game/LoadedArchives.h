#pragma once

#include "GameDescription.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which archives of a Data folder a game loads, from the texts of its INI and its plugins.txt
// (the game's own, or a mod manager profile's). Lines end in LF or CRLF; names compare without
// regard to ASCII case.

// The archives the INI lists under the game's keys, in their order, each once: the values split
// at commas, blanks around a name dropped. Lines starting with ';' or '#' are comments.
std::vector<std::string> IniArchiveList(const ArchiveLoading& loading, std::string_view ini);

// The active plugins of a plugins.txt, in load order: every listed one, or where the game marks
// them, those marked '*' (the mark dropped). Lines starting with '#' are comments.
std::vector<std::string> ActivePlugins(const ArchiveLoading& loading, std::string_view plugins);

struct LoadedArchives {
    bool fromIni = false; // false: no INI, or the game's rule is not known; every archive is loaded
    std::vector<std::string> archives; // of the names given, those loaded, in the order loaded
};

// The archives among archiveNames (the archive files directly in the Data folder) that the game
// loads: those its INI lists, in the INI's order, then those its active plugins bring along, by
// plugin in load order. Without an INI every archive counts as loaded, in the order given;
// without a plugins.txt no plugin is active.
LoadedArchives FindLoadedArchives(const GameDescription& game, std::optional<std::string_view> ini,
                                  std::optional<std::string_view> plugins,
                                  const std::vector<std::string>& archiveNames);
