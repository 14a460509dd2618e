#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// What the tool knows of each game it serves, one row per game. An empty text or list is a fact
// not known for that game: a caller then does without it rather than guess.

// Which archives a plugin brings along, besides those the INI lists.
enum class PluginArchives {
    NamePrefix, // every archive whose name begins with the plugin's name without its extension
    Named,      // the plugin's name without its extension, each of the suffixes, an extension
};

// How the game decides which archives of its Data folder it loads.
struct ArchiveLoading {
    std::string_view iniSection;                // the INI section of the keys; empty: any
    std::span<const std::string_view> listKeys; // INI keys whose values list archives, by commas
    PluginArchives pluginArchives;
    std::span<const std::string_view> pluginArchiveSuffixes; // for Named: " - Textures", ...
    bool pluginsMarked; // plugins.txt marks the active plugins with '*'; else all listed are
};

// How the game finds a texture by the path a model stores.
struct TextureLookup {
    std::string_view texturesFolder; // where texture paths start; a path without it is also
                                     // looked up with it in front, and reported apart
    bool foldsAsciiCase;             // names compare without regard to ASCII case
    bool looseSlash;                 // '/' names the same loose file as '\'
    bool archivedSlash;              // '/' names the same archived file as '\'
};

struct GameDescription {
    std::string_view name;          // as the user knows it
    std::string_view registryKey;   // its installation's key, under the machine's or the user's
    std::string_view registryValue; // the text value of that key that holds the game's folder
    std::string_view steamAppId;    // names its Proton prefix, steamapps/compatdata/<id>/pfx
    std::string_view dataFolder;    // the folder in the game's folder that holds its files
    std::span<const std::string_view> archiveExtensions; // ".bsa", without regard to case
    TextureLookup lookup;
    std::string_view iniName;             // the INI the game reads, in My Games/<myGamesFolder>
    std::string_view myGamesFolder;       // under the user's Documents/My Games
    std::string_view defaultIni;          // in the game's folder, read when iniName is missing
    std::string_view localFolder;         // under the user's AppData/Local, holds plugins.txt
    const ArchiveLoading* archiveLoading; // null: not known, every archive counts as loaded
};

// The rows, in this order.
enum class GameId : std::size_t { Oblivion, Fallout3, NewVegas, Skyrim, SkyrimSe, Fallout4 };

// The game the tool is made for, and whose installation it finds.
inline constexpr GameId kProductGame = GameId::Oblivion;

std::span<const GameDescription> Games();
const GameDescription& GameRow(GameId id);
