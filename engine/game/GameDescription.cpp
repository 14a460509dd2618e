#include "GameDescription.h"

#include <array>

namespace {

constexpr std::string_view kBsa[] = {".bsa"};
constexpr std::string_view kBa2[] = {".ba2"};

constexpr std::string_view kArchiveList[] = {"SArchiveList"};
constexpr std::string_view kResourceArchiveLists[] = {"SResourceArchiveList",
                                                      "SResourceArchiveList2"};
constexpr std::string_view kPluginOnly[] = {""};
constexpr std::string_view kPluginAndTextures[] = {"", " - Textures"};

// "Blah.esp" loads "Blah - Textures.bsa" and every other archive whose name begins "Blah".
constexpr ArchiveLoading kArchiveListAndPrefix = {
    "Archive", kArchiveList, PluginArchives::NamePrefix, {}, false};
constexpr ArchiveLoading kSkyrimLoading = {"", kResourceArchiveLists, PluginArchives::Named,
                                           kPluginOnly, false};
constexpr ArchiveLoading kSkyrimSeLoading = {"", kResourceArchiveLists, PluginArchives::Named,
                                             kPluginAndTextures, true};

// Paths start with textures\; case never matters, as archives are found by the hash of the
// lower-cased name and the games run on case-insensitive file systems; the game hashes an
// archived name as it is written, so there '/' is no '\'.
constexpr TextureLookup kLookup = {"textures\\", true, true, false};

constexpr std::array kGames = {
    GameDescription{"Oblivion", "SOFTWARE\\Bethesda Softworks\\Oblivion", "Installed Path", "22330",
                    "Data", kBsa, kLookup, "Oblivion.ini", "Oblivion", "Oblivion_default.ini",
                    "Oblivion", &kArchiveListAndPrefix},
    GameDescription{"Fallout 3", "", "", "", "Data", kBsa, kLookup, "", "", "", "",
                    &kArchiveListAndPrefix},
    GameDescription{"New Vegas", "", "", "", "Data", kBsa, kLookup, "", "", "", "",
                    &kArchiveListAndPrefix},
    GameDescription{"Skyrim", "", "", "", "Data", kBsa, kLookup, "", "", "", "", &kSkyrimLoading},
    GameDescription{"Skyrim SE", "", "", "", "Data", kBsa, kLookup, "", "", "", "",
                    &kSkyrimSeLoading},
    GameDescription{"Fallout 4", "", "", "", "Data", kBa2, kLookup, "", "", "", "", nullptr},
};
static_assert(kGames.size() == static_cast<std::size_t>(GameId::Fallout4) + 1);

} // namespace

std::span<const GameDescription> Games() {
    return kGames;
}

const GameDescription& GameRow(GameId id) {
    return kGames[static_cast<std::size_t>(id)];
}
