/*
 * Runs replacement rules over tables of paths and checks both what ApplyRule returns and the
 * string it leaves behind, after first pinning how a rule's location is read from text and written
 * back. Both tables use the same case type and the same loop, so a new case is one more row. The
 * first table leaves the ignore-case flag out and fixes the exact comparison; the second sets it,
 * except in one row showing that without it the case still counts.
 */
#include "ReplacementRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the exact spellings "Beginning" and "End" select those locations; the other texts here, the
// empty one and "End " with its trailing space among them, give Anywhere.
TEST(ReplacementRuleTest, LocationTextsAreExactAndCaseSensitive) {
    const std::vector<std::pair<std::string, RuleLocation>> parsed = {
        {"Beginning", Beginning}, {"End", End},      {"Anywhere", Anywhere},
        {"beginning", Anywhere},  {"END", Anywhere}, {"end", Anywhere},
        {"End ", Anywhere},       {"", Anywhere},    {"Begin", Anywhere},
    };
    for (const auto& [text, location] : parsed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseRuleLocation(text), location);
    }
    // Plain numbers pin the codes 0, 1 and 2 themselves; 3 and -1 lie outside them and read as
    // "Anywhere".
    const std::vector<std::pair<int32_t, std::string>> texts = {
        {0, "Anywhere"}, {1, "Beginning"}, {2, "End"}, {3, "Anywhere"}, {-1, "Anywhere"},
    };
    for (const auto& [location, text] : texts) {
        SCOPED_TRACE(location);
        EXPECT_EQ(RuleLocationText(location), text);
    }
}

struct RuleCase {
    const char* name;
    std::string path;
    ReplacementRule rule;
    // The expected return value. Where it is false, output repeats path, because a rule that does
    // not match still hands the path on unchanged.
    bool matched;
    std::string output;
};

TEST(ReplacementRuleTest, ApplyRuleReplacesOneOccurrenceWhereTheLocationAllows) {
    // At most one occurrence is replaced: in x.tga\b.tga an End rule for .tga changes just the
    // suffix and gives x.tga\b.dds. A match counts even when the replacement equals the pattern,
    // so comparing path and output cannot stand in for the return value.
    const std::vector<RuleCase> cases = {
        {"anywhere, first occurrence only",
         "textures\\textures\\a.dds",
         {"textures", "tex", Anywhere},
         true,
         "tex\\textures\\a.dds"},
        {"anywhere, in the middle",
         "a\\stone\\b.dds",
         {"stone", "rock", Anywhere},
         true,
         "a\\rock\\b.dds"},
        {"anywhere, absent", "a\\b.dds", {"c\\", "d\\", Anywhere}, false, "a\\b.dds"},
        {"end", "a\\b.tga", {".tga", ".dds", End}, true, "a\\b.dds"},
        {"end, the last of two", "x.tga\\b.tga", {".tga", ".dds", End}, true, "x.tga\\b.dds"},
        {"end, elsewhere only", "x.tga\\b.dds", {".tga", ".dds", End}, false, "x.tga\\b.dds"},
        {"end, path shorter than pattern", "a", {"\\a", "b", End}, false, "a"},
        {"beginning", "textures\\a.dds", {"textures\\", "tex\\", Beginning}, true, "tex\\a.dds"},
        {"beginning, elsewhere only",
         "a\\textures\\b.dds",
         {"textures\\", "t\\", Beginning},
         false,
         "a\\textures\\b.dds"},
        {"beginning, path shorter than pattern", "te", {"tex", "x", Beginning}, false, "te"},
        {"case-sensitive",
         "textures\\a.dds",
         {"Textures", "tex", Anywhere},
         false,
         "textures\\a.dds"},
        {"replacement equal to pattern still matches",
         "a\\b.dds",
         {"a\\", "a\\", Anywhere},
         true,
         "a\\b.dds"},
        {"empty replacement removes the pattern",
         "old\\a.dds",
         {"old\\", "", Beginning},
         true,
         "a.dds"},
        {"whole path", "a.dds", {"a.dds", "b.tga", End}, true, "b.tga"},
        {"unknown location acts as anywhere",
         "a\\x\\x.dds",
         {"x", "y", static_cast<RuleLocation>(7)},
         true,
         "a\\y\\x.dds"},
        {"bytes outside ASCII compared as bytes",
         "t\xE9x\\a.dds",
         {"\xE9", "e", Anywhere},
         true,
         "tex\\a.dds"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with text that no case expects, so a call that returns false without writing the
        // path to output fails.
        std::string output = "left over";
        EXPECT_EQ(ApplyRule(output, c.path, c.rule), c.matched);
        EXPECT_EQ(output, c.output);
    }
}

TEST(ReplacementRuleTest, IgnoringCaseMatchesAsciiLettersOfEitherCaseAtEachLocation) {
    // Folding covers ASCII letters alone. '[' (0x5B) and '{' (0x7B) differ by 0x20, as do 0xC9 and
    // 0xE9, just like the two cases of a letter, so folding that ignored that bit in other bytes
    // would wrongly match those rows. The replacement keeps its own case.
    const std::vector<RuleCase> cases = {
        {"beginning, mixed case in the path",
         "TeXtUrEs\\Stone\\a.dds",
         {"textures\\", "tex\\", Beginning, true},
         true,
         "tex\\Stone\\a.dds"},
        {"beginning, mixed case in the pattern",
         "textures\\a.dds",
         {"TEXTURES\\", "Tex\\", Beginning, true},
         true,
         "Tex\\a.dds"},
        {"beginning, elsewhere only",
         "a\\Textures\\b.dds",
         {"textures\\", "t\\", Beginning, true},
         false,
         "a\\Textures\\b.dds"},
        {"end", "a\\B.TGA", {".tga", ".dds", End, true}, true, "a\\B.dds"},
        {"end, the last of two", "x.TGA\\b.Tga", {".tga", ".dds", End, true}, true, "x.TGA\\b.dds"},
        {"end, path shorter than pattern", "A", {"\\a", "b", End, true}, false, "A"},
        {"anywhere, the first in either case",
         "a\\STONE\\stone.dds",
         {"Stone", "rock", Anywhere, true},
         true,
         "a\\rock\\stone.dds"},
        {"anywhere, replacement kept as given",
         "Textures\\Armor\\x.dds",
         {"armor\\", "ArmorNew\\", Anywhere, true},
         true,
         "Textures\\ArmorNew\\x.dds"},
        {"only letters fold: [ is not {",
         "a\\[x\\b.dds",
         {"{x", "y", Anywhere, true},
         false,
         "a\\[x\\b.dds"},
        {"bytes above 0x7F compared exactly",
         "t\xC9x\\a.dds",
         {"\xE9", "e", Anywhere, true},
         false,
         "t\xC9x\\a.dds"},
        {"without the flag the case still counts",
         "Textures\\a.dds",
         {"textures", "tex", Anywhere, false},
         false,
         "Textures\\a.dds"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = "left over";
        EXPECT_EQ(ApplyRule(output, c.path, c.rule), c.matched);
        EXPECT_EQ(output, c.output);
    }
}

} // namespace
