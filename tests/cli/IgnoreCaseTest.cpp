/*
 * Checks that -i, or --ignore-case, makes the rules match in either case, and that without it the
 * case has to agree. Two tests run batch on a model whose paths mix the cases and compare the log,
 * the first also the bytes written. The third calls ParseBatchArgs directly to see the flag on
 * each parsed rule.
 */
#include "BatchCommand.h"
#include "CliFixture.h"

#include <filesystem>

namespace fs = std::filesystem;

using fixture::Ref;

namespace {

class IgnoreCaseTest : public clifixture::CliTest {};

// Stored paths mix the cases as real models do; the scanner itself finds lower-case
// extensions only, with or without the option.
std::string MixedModel() {
    // The third path ends in lower-case ".tga" so that the scanner finds it, while the rule in the
    // first test asks for ".TGA".
    return std::string("NIF\x01", 4) + Ref("Textures\\Armor\\Iron.dds") + fixture::Filler(5) +
           Ref("textures\\ARMOR\\iron_n.dds") + fixture::Filler(3) + Ref("TEXTURES\\armor\\x.tga") +
           fixture::Filler(2);
}

TEST_F(IgnoreCaseTest, EveryLocationMatchesInEitherCaseAndKeepsTheRestOfThePath) {
    fs::create_directory(P("src"));
    WriteFile("src/m.nif", MixedModel());
    // One path is changed by all three rules: "TEXTURES\armor\x.tga" gets "tex\" in front,
    // "Armour\" in the middle and ".dds" at the end, which gives "tex\Armour\x.dds". The new text
    // appears in the rule's own case, not in that of the text it replaces.
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "-i", "--beginning", "textures\\", "tex\\",
                   "--anywhere", "armor\\", "Armour\\", "--end", ".TGA", ".dds"}),
              kExitOk);
    EXPECT_EQ(Out(), "Created directory \"" + P("dst") +
                         "\".\n"
                         "m.nif\n"
                         "  Textures\\Armor\\Iron.dds => tex\\Armour\\Iron.dds\n"
                         "  textures\\ARMOR\\iron_n.dds => tex\\Armour\\iron_n.dds\n"
                         "  TEXTURES\\armor\\x.tga => tex\\Armour\\x.dds\n"
                         "Operation completed successfully.\n");
    // The expected model is built with Ref from the new paths, so whatever Ref stores around a
    // path has to fit its new length, and the filler between must be unchanged.
    const std::string expected = std::string("NIF\x01", 4) + Ref("tex\\Armour\\Iron.dds") +
                                 fixture::Filler(5) + Ref("tex\\Armour\\iron_n.dds") +
                                 fixture::Filler(3) + Ref("tex\\Armour\\x.dds") +
                                 fixture::Filler(2);
    EXPECT_EQ(ReadFile("dst/m.nif"), expected);
}

TEST_F(IgnoreCaseTest, WithoutTheOptionTheCaseStillCounts) {
    fs::create_directory(P("src"));
    WriteFile("src/m.nif", MixedModel());
    // Of the three paths just "textures\ARMOR\iron_n.dds" begins with the rule's exact text. That
    // one change is enough for --only-modified to keep the file in the log.
    EXPECT_EQ(
        Run({"batch", P("src"), P("dst"), "--only-modified", "--beginning", "textures\\", "tex\\"}),
        kExitOk);
    EXPECT_EQ(Out(), "Created directory \"" + P("dst") +
                         "\".\n"
                         "m.nif\n"
                         "  textures\\ARMOR\\iron_n.dds => tex\\ARMOR\\iron_n.dds\n"
                         "Operation completed successfully.\n");
}

TEST_F(IgnoreCaseTest, TheOptionHoldsForRulesGivenBeforeAndAfterIt) {
    // The option stands between the two rules in the first list and before both in the second. A
    // parser that set the flag only on rules still to come would fail the first.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"s", "d", "--end", ".TGA", ".dds", "--ignore-case", "--anywhere",
                                   "A", "b"},
          std::vector<std::string>{"s", "d", "-i", "--end", ".TGA", ".dds", "--anywhere", "A",
                                   "b"}}) {
        BatchRequest request;
        std::string error;
        ASSERT_TRUE(ParseBatchArgs(args, request, error)) << error;
        ASSERT_EQ(request.rules.size(), 2u);
        EXPECT_TRUE(request.rules[0].ignoreCase);
        EXPECT_TRUE(request.rules[1].ignoreCase);
    }
    BatchRequest request;
    std::string error;
    // The counterpart: the flag must be off when the option is not given.
    ASSERT_TRUE(ParseBatchArgs({"s", "d", "--end", ".TGA", ".dds"}, request, error));
    EXPECT_FALSE(request.rules[0].ignoreCase);
}

} // namespace
