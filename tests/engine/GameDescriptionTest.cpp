/*
 * Pins the table of games from two sides. The first test ties the ids to the rows, since GameRow
 * is expected to pick a row by the id's numeric value. The second walks over whatever rows Games()
 * holds and checks rules between fields, so an added row is covered without a change there.
 */
#include "GameDescription.h"

#include "AsciiCase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(GameDescriptionTest, EachIdNamesItsRow) {
    const std::vector<std::pair<GameId, std::string_view>> rows = {
        {GameId::Oblivion, "Oblivion"},  {GameId::Fallout3, "Fallout 3"},
        {GameId::NewVegas, "New Vegas"}, {GameId::Skyrim, "Skyrim"},
        {GameId::SkyrimSe, "Skyrim SE"}, {GameId::Fallout4, "Fallout 4"},
    };
    ASSERT_EQ(Games().size(), rows.size());
    for (const auto& [id, name] : rows) {
        EXPECT_EQ(GameRow(id).name, name);
        // Addresses are compared, not contents: GameRow must hand out the element of Games()
        // itself, at the position equal to the enum value. Reordering the enum or the table alone
        // breaks this.
        EXPECT_EQ(&GameRow(id), &Games()[static_cast<size_t>(id)]);
    }
    EXPECT_EQ(kProductGame, GameId::Oblivion);
}

// Facts that hold for every row, so that a new row cannot break a caller.
TEST(GameDescriptionTest, EveryRowIsComplete) {
    for (const GameDescription& game : Games()) {
        SCOPED_TRACE(std::string(game.name));
        EXPECT_FALSE(game.name.empty());
        EXPECT_FALSE(game.dataFolder.empty());
        ASSERT_FALSE(game.archiveExtensions.empty());
        for (const std::string_view extension : game.archiveExtensions) {
            // A lone "." fails, as at least one character must follow the dot.
            EXPECT_TRUE(extension.size() > 1 && extension.starts_with('.')) << extension;
        }
        // Compared with names the check has folded to lower case and '\'.
        const std::string_view folder = game.lookup.texturesFolder;
        EXPECT_TRUE(folder.empty() || folder.ends_with('\\'));
        for (const char c : folder) {
            EXPECT_EQ(c, AsciiLower(c));
            EXPECT_NE(c, '/');
        }
        // Both names of the registry entry, or neither.
        EXPECT_EQ(game.registryKey.empty(), game.registryValue.empty());
        EXPECT_EQ(game.iniName.empty(), game.myGamesFolder.empty());
        if (game.archiveLoading != nullptr) {
            EXPECT_FALSE(game.archiveLoading->listKeys.empty());
            // Suffixes are filled in exactly when the rule is Named; under another rule they must
            // be empty.
            EXPECT_EQ(game.archiveLoading->pluginArchives == PluginArchives::Named,
                      !game.archiveLoading->pluginArchiveSuffixes.empty());
        }
    }
}

} // namespace
