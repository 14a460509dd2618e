/*
 * Follows the choice of loaded archives from its inputs to its result. The first two tests take
 * the parsers alone: IniArchiveList reads archive names from INI text, and ActivePlugins reads
 * plugin names from the plugin list, both steered by a game's ArchiveLoading. The last test runs
 * FindLoadedArchives, which joins both lists with the archives present in the data folder. Each
 * test is a table of cases, and order matters in every expected list.
 */
#include "LoadedArchives.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Dereferences the pointer unchecked, so pass only a game whose row has loading rules; a row may
// hold null here.
const ArchiveLoading& Loading(GameId id) {
    return *GameRow(id).archiveLoading;
}

// Blanks around a name go, and the empty piece after a trailing comma is dropped. A repeat is
// found without regard to case and the first spelling stays: "A.bsa, a.BSA, B.bsa" gives A.bsa and
// B.bsa. For Skyrim the order of the keys decides, not that of the lines, so Voices comes last
// although its line is first.
TEST(LoadedArchivesTest, TheIniListsArchivesUnderTheGamesKeys) {
    struct Case {
        const char* what;
        GameId game;
        std::string ini;
        Names listed;
    };
    const std::vector<Case> cases = {
        {"Oblivion's list, blanks and a trailing comma",
         GameId::Oblivion,
         "[General]\r\nsLanguage=ENGLISH\r\n[Archive]\r\n"
         "SArchiveList= Oblivion - Meshes.bsa ,Oblivion - Textures - Compressed.bsa,\r\n",
         {"Oblivion - Meshes.bsa", "Oblivion - Textures - Compressed.bsa"}},
        {"section and key in any case, a byte-order mark",
         GameId::Fallout3,
         "\xEF\xBB\xBF[archive]\nsarchivelist=Fallout - Meshes.bsa\n",
         {"Fallout - Meshes.bsa"}},
        {"the key in another section does not count",
         GameId::Oblivion,
         "[General]\nSArchiveList=Wrong.bsa\n[Archive]\nbInvalidateOlderFiles=1\n",
         {}},
        {"the first of two lines counts; comments do not",
         GameId::NewVegas,
         "[Archive]\n;SArchiveList=Commented.bsa\n#SArchiveList=Hashed.bsa\n"
         "SArchiveList=First.bsa\nSArchiveList=Second.bsa\n",
         {"First.bsa"}},
        {"a name listed twice, once",
         GameId::Oblivion,
         "[Archive]\nSArchiveList=A.bsa, a.BSA, B.bsa\n",
         {"A.bsa", "B.bsa"}},
        {"Skyrim's two keys in their order, in any section",
         GameId::Skyrim,
         "SResourceArchiveList2=Skyrim - Voices.bsa\n[Archive]\n"
         "SResourceArchiveList=Skyrim - Misc.bsa, Skyrim - Textures.bsa\n",
         {"Skyrim - Misc.bsa", "Skyrim - Textures.bsa", "Skyrim - Voices.bsa"}},
        {"an empty list", GameId::SkyrimSe, "[Archive]\nSResourceArchiveList=\n", {}},
        {"no INI text", GameId::Oblivion, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IniArchiveList(Loading(c.game), c.ini), c.listed);
    }
}

// A leading '*' is never part of the name. Skyrim SE skips lines without it, while Skyrim takes
// both kinds. Comment lines and empty lines are passed over, and BLAH.ESP after Blah.esp counts as
// the same plugin.
TEST(LoadedArchivesTest, ActivePluginsAreListedOrMarkedInLoadOrder) {
    struct Case {
        const char* what;
        GameId game;
        std::string plugins;
        Names active;
    };
    const std::vector<Case> cases = {
        {"every listed one",
         GameId::Oblivion,
         "# This file is used to tell Oblivion which data files to load.\r\n\r\n"
         "Oblivion.esm\r\n  Blah.esp  \r\nBLAH.ESP\r\nLast.esp",
         {"Oblivion.esm", "Blah.esp", "Last.esp"}},
        {"marked ones only",
         GameId::SkyrimSe,
         "# comment\n*Unofficial Patch.esp\nInactive.esp\n*Mod.esp\n",
         {"Unofficial Patch.esp", "Mod.esp"}},
        {"a mark where the game sets none",
         GameId::Skyrim,
         "*Marked.esp\nPlain.esp\n",
         {"Marked.esp", "Plain.esp"}},
        {"nothing", GameId::Oblivion, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ActivePlugins(Loading(c.game), c.plugins), c.active);
    }
}

TEST(LoadedArchivesTest, TheIniAndThePluginsChooseAmongTheDataFoldersArchives) {
    // The order is neither alphabetical nor that of the INI below, so a result shows which of the
    // two lists set its order. Blahblah.bsa is there to match the plugin Blah by its beginning
    // alone.
    const Names oblivionData = {"blah - textures.bsa",
                                "Blah.bsa",
                                "Blahblah.bsa",
                                "Oblivion - Meshes.bsa",
                                "Oblivion - Misc.bsa",
                                "Other.bsa",
                                "Oblivion - Textures - Compressed.bsa"};
    // The first name is not in the data folder, and the second differs from the folder's spelling
    // in case. The result must leave out the one and give the other as the folder spells it.
    const std::string oblivionIni =
        "[Archive]\r\nSArchiveList=Oblivion - Invalidation.bsa, oblivion - textures - "
        "compressed.bsa, Oblivion - Meshes.bsa\r\n";
    const Names skyrimData = {"Dawnguard.bsa",      "Dawnguard - Textures.bsa", "Mod.bsa",
                              "Mod - Textures.bsa", "Skyrim - Misc.bsa",        "Off.bsa"};
    const std::string skyrimIni = "[Archive]\nSResourceArchiveList=Skyrim - Misc.bsa\n";
    struct Case {
        const char* what;
        GameId game;
        // No value means there is no INI at all, which is not the same as an INI with an empty
        // list: the first loads every archive, the second leaves the choice to the plugins.
        std::optional<std::string> ini;
        std::optional<std::string> plugins;
        Names data;
        // False when the result is simply the whole data folder, even if an INI was given, as in
        // the Fallout 4 case.
        bool fromIni;
        Names loaded;
    };
    // In the third case the INI gives Compressed and Meshes first. Blah.esp then adds its three
    // matches in the data folder's order. Oblivion.esm matches Meshes, Misc and Compressed, but
    // two are already in the list, so only Misc is added.
    const std::vector<Case> cases = {
        {"no INI: every archive, in the order given", GameId::Oblivion, std::nullopt, "Blah.esp\n",
         oblivionData, false, oblivionData},
        {"the INI's list in its order, a missing one passed over",
         GameId::Oblivion,
         oblivionIni,
         std::nullopt,
         oblivionData,
         true,
         {"Oblivion - Textures - Compressed.bsa", "Oblivion - Meshes.bsa"}},
        {"then every archive whose name begins with an active plugin's",
         GameId::Oblivion,
         oblivionIni,
         "Blah.esp\r\nOblivion.esm\r\n",
         oblivionData,
         true,
         {"Oblivion - Textures - Compressed.bsa", "Oblivion - Meshes.bsa", "blah - textures.bsa",
          "Blah.bsa", "Blahblah.bsa", "Oblivion - Misc.bsa"}},
        {"New Vegas takes the same rule",
         GameId::NewVegas,
         "[Archive]\nSArchiveList=\n",
         "Other.esm\n",
         oblivionData,
         true,
         {"Other.bsa"}},
        {"Skyrim: the plugin's own name only",
         GameId::Skyrim,
         skyrimIni,
         "Dawnguard.esm\nMod.esp\n",
         skyrimData,
         true,
         {"Skyrim - Misc.bsa", "Dawnguard.bsa", "Mod.bsa"}},
        {"Skyrim SE: its name and its textures, for marked plugins",
         GameId::SkyrimSe,
         skyrimIni,
         "*dawnguard.ESM\nMod.esp\nOff.esp\n",
         skyrimData,
         true,
         {"Skyrim - Misc.bsa", "Dawnguard.bsa", "Dawnguard - Textures.bsa"}},
        {"a game whose rule is not known loads every archive",
         GameId::Fallout4,
         "[Archive]\nsResourceIndexFileList=Fallout4 - Textures1.ba2\n",
         "*Mod.esp\n",
         {"Fallout4 - Textures1.ba2", "Mod - Main.ba2"},
         false,
         {"Fallout4 - Textures1.ba2", "Mod - Main.ba2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The views point into the strings of the case, which outlive the call. The optional is
        // rebuilt by hand to keep a missing text apart from an empty one.
        const LoadedArchives loaded = FindLoadedArchives(
            GameRow(c.game), c.ini ? std::optional<std::string_view>(*c.ini) : std::nullopt,
            c.plugins ? std::optional<std::string_view>(*c.plugins) : std::nullopt, c.data);
        EXPECT_EQ(loaded.fromIni, c.fromIni);
        EXPECT_EQ(loaded.archives, c.loaded);
    }
}

} // namespace
