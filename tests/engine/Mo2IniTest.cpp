#include "Mo2Ini.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Mo2IniTest, ValuesComeBackAsQtStoredThem) {
    struct Case {
        const char* stored;
        std::string value;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"  blanks around  ", "blanks around"},
        {"@ByteArray(Default)", "Default"},
        {R"(@ByteArray(C:\\Games\\Oblivion))", R"(C:\Games\Oblivion)"},
        {R"(Z:/home/user/mo2)", "Z:/home/user/mo2"},
        // Quoted for a comma, a semicolon or blanks at an end; the quotes keep the blanks.
        {R"("a, b; c")", "a, b; c"},
        {R"(" kept ")", " kept "},
        {R"x("@ByteArray(C:\\Oblivion, GOTY)")x", R"(C:\Oblivion, GOTY)"},
        {R"(say \"hi\"\t\?)", "say \"hi\"\t?"},
        // A character by its number: UTF-8 in a text, a byte in a byte array.
        {R"(caf\xe9)", "caf\xC3\xA9"},
        {R"(@ByteArray(caf\xe9))", "caf\xE9"},
        {R"(\x41\102)", "AB"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        // An escape Qt does not know keeps its backslash: a path typed with single ones.
        {R"(C:\Games\Oblivion)", R"(C:\Games\Oblivion)"},
        {R"(ends in \)", R"(ends in \)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(UnescapeQtValue(c.stored), c.value);
    }
}

TEST(Mo2IniTest, KeysAreFoundWithTheirSectionWithoutRegardToCase) {
    CMo2Ini ini;
    ini.Parse("; a comment\r\n"
              "[General]\r\n"
              "gamePath=@ByteArray(C:\\\\Oblivion)\r\n"
              "not a key line\r\n"
              "\r\n"
              "[Settings]\r\n"
              "mod_directory=first\r\n"
              "Mod_Directory = second \r\n"
              "[Plugins]\n"
              "BSA%20Extractor\\enabled=true\n");
    const CMo2Ini::Entry* game = ini.Find("GAMEPATH");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->value, "C:\\Oblivion");
    EXPECT_EQ(game->line, 3u);
    // The last of a key twice counts, as Qt reads it.
    const CMo2Ini::Entry* mods = ini.Find("settings/mod_directory");
    ASSERT_NE(mods, nullptr);
    EXPECT_EQ(mods->value, "second");
    EXPECT_EQ(mods->line, 8u);
    const CMo2Ini::Entry* plugin = ini.Find("Plugins/BSA Extractor/enabled");
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->value, "true");
    EXPECT_EQ(ini.Find("mod_directory"), nullptr);
    EXPECT_EQ(ini.Find("General/gamePath"), nullptr);
}

} // namespace
