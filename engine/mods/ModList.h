#pragma once

#include "Failure.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class ModState {
    Enabled,  // "+NAME", or a name without a sign
    Disabled, // "-NAME"
    Unmanaged // "*NAME": always on, its files are in the game's Data folder already
};

// One mod of a profile's modlist.txt.
struct ModListEntry {
    std::string name; // the mod's folder name under the mods folder
    ModState state = ModState::Enabled;
    bool separator = false; // a name ending in "_separator": a heading in the list, no mod
    size_t line = 0;        // where it stands, from 1
};

// The mods of a modlist.txt (its text, read from path), highest priority first, as the file
// lists them: UTF-8 (a byte-order mark is passed over), LF or CRLF lines, blanks around a line
// ignored, "#" lines comments. A mod listed again further down keeps its first, higher place.
// False, with failure naming path and the line, for a line whose name is empty, or names a
// managed mod by no folder name ("..", or one holding '/' or '\'), which would lead out of the
// mods folder.
bool ParseModList(std::string_view text, const std::string& path,
                  std::vector<ModListEntry>& entries, Failure& failure);
