/*
 * Checks where the game's INI and its list of plugins are found in a Wine prefix. The first test
 * hands FindGameSettingsFiles the game, the prefix, the game folder and the user's name, and
 * compares the result with small folder trees built for each case. The second calls it without
 * arguments, so that these come from the registry files set for the process, which it clears again
 * at the end.
 */
#include "GameSettingsFiles.h"
#include "Registry.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace platform;

namespace {

TEST(GameSettingsFilesTest, FindsTheIniAndThePluginsInAnyCaseForEitherUser) {
    const std::string alice = "drive_c/users/alice/";
    const std::string steam = "drive_c/users/steamuser/";
    const std::string ini = "Documents/My Games/Oblivion/Oblivion.ini";
    const std::string plugins = "AppData/Local/Oblivion/plugins.txt";
    struct Case {
        const char* what;
        std::vector<std::string> files;   // made in the prefix; "game/" ones in the game folder
        std::vector<std::string> folders; // made in the prefix
        std::string ini;                  // expected, relative; empty: none
        std::string plugins;
    };
    // The two files are searched for separately: alice has only an INI in the third case, so the
    // plugins come from steamuser. Where two names differ only in case, the exact one wins. The
    // default INI counts only when neither user has one, and a folder bearing a file's name is not
    // taken for the file.
    const std::vector<Case> cases = {
        {"the Unix user's, under Wine",
         {alice + ini, alice + plugins},
         {},
         alice + ini,
         alice + plugins},
        {"Proton's user, names in other cases",
         {"drive_c/Users/steamuser/documents/MY GAMES/oblivion/OBLIVION.INI",
          "drive_c/Users/steamuser/appdata/LOCAL/Oblivion/Plugins.txt"},
         {},
         "drive_c/Users/steamuser/documents/MY GAMES/oblivion/OBLIVION.INI",
         "drive_c/Users/steamuser/appdata/LOCAL/Oblivion/Plugins.txt"},
        {"the Unix user's before Proton's, file by file",
         {alice + ini, steam + ini, steam + plugins},
         {},
         alice + ini,
         steam + plugins},
        {"the exact name before another case",
         {alice + plugins, alice + "AppData/Local/Oblivion/Plugins.txt"},
         {},
         "",
         alice + plugins},
        {"the default INI in the game folder",
         {"game/oblivion_default.ini"},
         {},
         "game/oblivion_default.ini",
         ""},
        {"the user's INI before the default one",
         {alice + ini, "game/Oblivion_default.ini"},
         {},
         alice + ini,
         ""},
        {"folders in the files' places", {}, {alice + ini, alice + plugins}, "", ""},
        {"nothing", {}, {"drive_c/users/alice"}, "", ""},
    };
    CTempFolder folder;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path base = folder.Path() / std::to_string(++number);
        const fs::path prefix = base / "pfx";
        for (const std::string& file : c.files) {
            // The game folder lies beside the prefix, not in it, so a default INI cannot be found
            // by searching the prefix.
            WriteText((file.starts_with("game/") ? base : prefix) / file, "x");
        }
        for (const std::string& made : c.folders) {
            fs::create_directories(prefix / made);
        }
        // Gives a drive to the cases that put nothing in the prefix; where drive_c is there
        // already, this changes nothing.
        fs::create_directories(prefix / "drive_c");
        // Picks the same base as the writing above. An empty expectation must stay empty: joined
        // to the prefix it would become the prefix's own path.
        const auto where = [&](const std::string& relative) {
            return relative.empty()
                       ? std::string()
                       : ((relative.starts_with("game/") ? base : prefix) / relative).string();
        };
        // The user's name is passed in, so the result does not depend on who runs the test.
        const GameSettingsFiles found = FindGameSettingsFiles(
            GameRow(GameId::Oblivion), prefix.string(), (base / "game").string(), "alice");
        EXPECT_EQ(found.ini, where(c.ini));
        EXPECT_EQ(found.plugins, where(c.plugins));
    }
}

// The product's game in the prefix of the machine hive: C: through the prefix's drive link, the
// default INI in the folder its registry entry names.
TEST(GameSettingsFilesTest, TheProductsFilesLieInThePrefixOfTheMachineHive) {
    CTempFolder folder;
    const fs::path prefix = folder.Path() / "pfx";
    fs::create_directories(prefix / "dosdevices");
    // The link dangles until the files below are written, which makes drive_c.
    fs::create_directory_symlink("../drive_c", prefix / "dosdevices" / "c:");
    // This name is fixed, while the Unix user's changes with the machine.
    const fs::path users = prefix / "drive_c" / "users" / "steamuser";
    WriteText(users / "AppData" / "Local" / "Oblivion" / "Plugins.txt", "Oblivion.esm\r\n");
    WriteText(prefix / "drive_c" / "Games" / "Oblivion" / "Oblivion_default.ini", "[Archive]\r\n");
    WriteText(prefix / "system.reg",
              "WINE REGISTRY Version 2\n\n[Software\\\\Bethesda Softworks\\\\Oblivion] 1\n"
              "\"Installed Path\"=\"C:\\\\Games\\\\Oblivion\\\\\"\n");
    reg::SetRegistryFiles(
        {(folder.Path() / "user.reg").string(), (prefix / "system.reg").string()});

    const GameSettingsFiles found = FindGameSettingsFiles();
    // The expected path goes through drive_c and not through "dosdevices/c:", so the drive link
    // must have been replaced by its target.
    EXPECT_EQ(found.ini, (prefix / "drive_c/Games/Oblivion/Oblivion_default.ini").string());
    EXPECT_EQ(found.plugins, (users / "AppData/Local/Oblivion/Plugins.txt").string());
    reg::SetRegistryFiles({});
}

} // namespace
