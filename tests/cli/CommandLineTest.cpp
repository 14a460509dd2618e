#include "BatchCommand.h"
#include "CliFixture.h"
#include "ReplaceCommand.h"

#include <gtest/gtest.h>

namespace {

struct UsageCase {
    std::vector<std::string> args;
    const char* error; // part of the message
};

using CommandLine = clifixture::CliTest;

TEST_F(CommandLine, RejectsMalformedArguments) {
    const std::vector<UsageCase> cases = {
        {{}, "no command"},
        {{"frobnicate"}, "unknown command"},
        {{"list"}, "exactly one FILE"},
        {{"list", "a.nif", "b.nif"}, "exactly one FILE"},
        {{"--version", "x"}, "takes no arguments"},
        {{"replace", "a.nif"}, "source and a destination"},
        {{"replace", "a.nif", "b.nif", "x=y"}, "INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "=y"}, "INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "-1=y"}, "INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "1"}, "INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "99999999999=y"}, "INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "1=a", "1=b"}, "given twice"},
        {{"replace", "a.nif", "b.nif", "1=\xfc.dds"},
         "the PATH of 1=\xfc.dds holds the byte 0xFC, which is not a path character"},
        {{"replace", "a.nif", "b.nif", "0=a/b.dds"}, "holds the byte 0x2F"},
        {{"batch", "src", "dst"}, "at least one RULE"},
        {{"batch", "src", "dst", "--only-modified"}, "at least one RULE"},
        {{"batch", "src", "dst", "--anywhere", "a"}, "PATTERN and a REPLACEMENT"},
        {{"batch", "src", "dst", "--end", "", "x"}, "PATTERN of --end is empty"},
        {{"batch", "src", "dst", "--middle", "a", "b"}, "unknown option"},
        {{"batch", "src", "dst", "--end", ".tga", "\xc3\xa9.dds"},
         "the REPLACEMENT of --end .tga holds the byte 0xC3, which is not a path character"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        EXPECT_EQ(Run(c.args), kExitUsage);
        EXPECT_EQ(Err().rfind("varnhold-cli: ", 0), 0u);
        EXPECT_NE(Err().find(c.error), std::string::npos) << Err();
        EXPECT_EQ(Out(), "");
    }
}

TEST(CommandLineParse, ReplaceTakesIndexedPathsAsBytes) {
    ReplaceRequest request;
    std::string error;
    ASSERT_TRUE(
        ParseReplaceArgs({"in.nif", "out.nif", "2=a=b\\c.dds", "0=", "1=~.dds"}, request, error))
        << error;
    EXPECT_EQ(request.source, "in.nif");
    EXPECT_EQ(request.destination, "out.nif");
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {2, "a=b\\c.dds"}, {0, ""}, {1, "~.dds"}};
    EXPECT_EQ(request.newPaths, expected);
}

TEST(CommandLineParse, BatchKeepsRuleOrderAndLocations) {
    BatchRequest request;
    std::string error;
    ASSERT_TRUE(ParseBatchArgs({"s", "d", "--end", ".tga", ".dds", "--only-modified", "--beginning",
                                "Textures", "textures", "--anywhere", "a", ""},
                               request, error))
        << error;
    EXPECT_TRUE(request.options.onlyModified);
    ASSERT_EQ(request.rules.size(), 3u);
    EXPECT_EQ(request.rules[0].location, End);
    EXPECT_EQ(request.rules[0].pattern, ".tga");
    EXPECT_EQ(request.rules[1].location, Beginning);
    EXPECT_EQ(request.rules[1].replacement, "textures");
    EXPECT_EQ(request.rules[2].location, Anywhere);
    EXPECT_EQ(request.rules[2].replacement, "");
}

} // namespace
