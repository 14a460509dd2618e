/*
 * Checks how command lines are taken apart, refused and explained. The CommandLine tests go
 * through Run and look at the exit status and both outputs, as a user would; the CommandLineParse
 * tests call the parsers directly and look at the structures they fill. Much of it is driven by
 * tables, so a new spelling or a new refusal is usually one more row. The expected texts are
 * exact, so a change of wording in the help or in a message has to be made here too.
 */
#include "BatchCommand.h"
#include "CliFixture.h"
#include "CommandArgs.h"
#include "CommandHelp.h"
#include "CommandTable.h"
#include "ReplaceCommand.h"

#include <gtest/gtest.h>

namespace {

struct UsageCase {
    std::vector<std::string> args;
    std::string error; // the whole message after "varnhold-cli: "
};

using CommandLine = clifixture::CliTest;

TEST_F(CommandLine, RejectsMalformedArguments) {
    // Each row breaks one rule. 99999999999 is all digits but does not fit the uint32_t index,
    // whose largest value is 4294967295. The two bytes C3 A9 form one character in UTF-8, yet the
    // message names the first byte alone, since paths are checked byte by byte. The slash 0x2F is
    // refused as well: paths inside a model use the backslash.
    const std::vector<UsageCase> cases = {
        {{}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"list"}, "list takes exactly one FILE"},
        {{"list", "a.nif", "b.nif"}, "list takes exactly one FILE"},
        {{"--version", "x"}, "--version takes no arguments"},
        {{"--help", "batch"}, "--help takes no arguments"},
        {{"replace", "a.nif"}, "replace needs a source and a destination"},
        {{"replace", "a.nif", "b.nif", "x=y"}, "'x=y' is not INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "=y"}, "'=y' is not INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "-1=y"}, "'-1=y' is not INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "1"}, "'1' is not INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "99999999999=y"}, "'99999999999=y' is not INDEX=PATH"},
        {{"replace", "a.nif", "b.nif", "1=a", "1=b"}, "index 1 is given twice"},
        {{"replace", "a.nif", "b.nif", "1=\xfc.dds"},
         "the PATH of 1=\xfc.dds holds the byte 0xFC, which is not a path character"},
        {{"replace", "a.nif", "b.nif", "0=a/b.dds"},
         "the PATH of 0=a/b.dds holds the byte 0x2F, which is not a path character"},
        {{"batch", "a"}, "batch needs a source and a destination"},
        {{"batch", "src", "dst"}, "batch needs at least one RULE"},
        {{"batch", "src", "dst", "--only-modified"}, "batch needs at least one RULE"},
        {{"batch", "src", "dst", "--anywhere", "a"},
         "--anywhere needs a PATTERN and a REPLACEMENT"},
        {{"batch", "src", "dst", "--end", "", "x"}, "the PATTERN of --end is empty"},
        {{"batch", "src", "dst", "--middle", "a", "b"}, "unknown option '--middle'"},
        {{"batch", "src", "dst", "--end", ".tga", "\xc3\xa9.dds"},
         "the REPLACEMENT of --end .tga holds the byte 0xC3, which is not a path character"},
        {{"batch", "src", "dst", "--end", "a", "b", "-j"}, "-j needs a number of jobs"},
        {{"batch", "src", "dst", "--jobs=0", "--end", "a", "b"},
         "'0' is not a number of jobs from 1 to 64"},
        {{"batch", "src", "dst", "extra", "--end", "a", "b"},
         "batch takes one SOURCE_DIR and one DEST_DIR; the rest are options and RULEs"},
        // Short options are not combined, and only an option of one value takes --name=VALUE.
        {{"batch", "src", "dst", "-ri", "--end", "a", "b"}, "unknown option '-ri'"},
        {{"batch", "src", "dst", "--end=a", "b"}, "unknown option '--end=a'"},
        {{"check", "--json=x"}, "unknown option '--json=x'"},
        {{"check", "a", "b"}, "check takes at most one DATA_DIR"},
        {{"extract", "a.bsa", "meshes\\a.nif"}, "extract takes an ARCHIVE, a NAME and a DEST"},
        {{"extract", "a.bsa", "meshes\\a.nif", "a.nif", "b.nif"},
         "extract takes an ARCHIVE, a NAME and a DEST"},
        // An argument cannot forge a line of its own or move the terminal's cursor.
        {{"check", "--x\n\033[2J"}, "unknown option '--x\\x0A\\x1B[2J'"},
    };
    for (const UsageCase& c : cases) {
        // The row without arguments has no args[0] to show.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0] + " " + c.error);
        EXPECT_EQ(Run(c.args), kExitUsage);
        // The message, then the usage of every command.
        EXPECT_EQ(Err(), "varnhold-cli: " + c.error + "\n\n" + UsageText());
        EXPECT_EQ(Out(), "");
    }
}

// Every command prints its own help with -h or --help wherever it stands as an option, and runs
// nothing.
TEST_F(CommandLine, EachCommandPrintsItsOwnHelp) {
    // The rows with only a help option lack operands that the command otherwise demands, so help
    // has to be noticed before operands are counted. In the long batch row --help comes after the
    // two values of --end and therefore counts as an option.
    const std::vector<std::vector<std::string>> cases = {
        {"list", "--help"},
        {"list", "-h", "a.nif"},
        {"replace", "--help"},
        {"batch", "-h"},
        {"batch", P("src"), P("dst"), "--end", ".tga", ".dds", "--help"},
        {"check", "--help"},
        {"extract", "a.bsa", "--help"},
    };
    for (const std::vector<std::string>& args : cases) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(Run(args), kExitOk);
        // The expected text is built from the same table entry that the command uses; the next
        // test pins the actual wording for batch.
        EXPECT_EQ(Out(), CommandHelp(*FindCliCommand(args[0])));
        EXPECT_EQ(Err(), "");
    }
    // The long batch row is a full command line apart from --help, so a dst folder would mean that
    // the command ran.
    EXPECT_FALSE(m_dir.Exists("dst"));
}

TEST_F(CommandLine, ACommandsHelpShowsItsUsageSummaryAndOptions) {
    ASSERT_EQ(Run({"batch", "--help"}), kExitOk);
    // The text is compared as a whole, which fixes the line breaks, the column of the descriptions
    // and the order of the options. An option too wide for the column has its description on the
    // next line.
    EXPECT_EQ(Out(),
              "Usage:\n"
              "  varnhold-cli batch SOURCE_DIR DEST_DIR [OPTION]... RULE [RULE]...\n"
              "      RULE is  --anywhere PATTERN REPLACEMENT | --beginning PATTERN REPLACEMENT"
              " | --end PATTERN REPLACEMENT\n"
              "  varnhold-cli batch --help\n"
              "\n"
              "batch    rewrites every *.nif file of SOURCE_DIR into DEST_DIR by the rules, in "
              "order.\n"
              "\n"
              "batch options:\n"
              "  --only-modified     skip the files in which no rule matched instead of copying "
              "them\n"
              "  -i, --ignore-case   match the patterns' ASCII letters without regard to case\n"
              "  -r, --recursive     also the files of all sub-folders, to the same relative "
              "paths\n"
              "  -n, --dry-run       print the log the run would print; write and create "
              "nothing\n"
              "  -j, --jobs N        rewrite with N threads (default: the processors, at most "
              "6)\n"
              "  --anywhere PATTERN REPLACEMENT\n"
              "                      replace PATTERN by REPLACEMENT at the first place the path "
              "contains it\n"
              "  --beginning PATTERN REPLACEMENT\n"
              "                      replace PATTERN by REPLACEMENT where the path begins with "
              "it\n"
              "  --end PATTERN REPLACEMENT\n"
              "                      replace PATTERN by REPLACEMENT where the path ends with it\n");
    // Every command's help names each of its operands and options.
    for (const CliCommand* command : CliCommands()) {
        SCOPED_TRACE(command->name);
        const std::string help = CommandHelp(*command);
        for (const CliOperand& operand : command->operands) {
            EXPECT_NE(help.find(operand.name), std::string::npos) << operand.name;
        }
        for (const CliOption& option : command->options) {
            // An option with a short form is shown as "-i, --ignore-case", one without as
            // "--anywhere".
            const std::string names =
                option.shortName.empty()
                    ? std::string(option.name)
                    : std::string(option.shortName) + ", " + std::string(option.name);
            // The line feed and two spaces tie the match to the start of an option's own line; a
            // mention in the usage or in another description does not count.
            EXPECT_NE(help.find("\n  " + names), std::string::npos) << option.name;
            EXPECT_FALSE(option.help.empty()) << option.name;
        }
    }
}

struct ParseCase {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> operands;
    // An option that takes no value adds an empty list, so {{}, {"a", "b"}} means a flag followed
    // by an option with two values.
    std::vector<std::vector<std::string>> values; // of each option given, in order
};

TEST(CommandLineParse, OperandsAndOptionValuesAsTyped) {
    // The expected values also show that repeated options are not merged: -j 4, --jobs=5 and -j6
    // give three entries in the order typed, and choosing between them is left to a later step. An
    // empty argument is still an operand, as the last row shows.
    const std::vector<ParseCase> cases = {
        // Options stand anywhere, also before the operands.
        {"batch", {"-r", "s", "d", "--end", "a", "b"}, {"s", "d"}, {{}, {"a", "b"}}},
        // An option's values are the arguments after it, whatever they look like.
        {"batch", {"s", "d", "--anywhere", "-x", "--end"}, {"s", "d"}, {{"-x", "--end"}}},
        {"batch", {"s", "d", "--end", "-h", "--help"}, {"s", "d"}, {{"-h", "--help"}}},
        {"batch",
         {"s", "d", "-j", "4", "--jobs=5", "-j6", "--end", "a", "b"},
         {"s", "d"},
         {{"4"}, {"5"}, {"6"}, {"a", "b"}}},
        // A file, a source or an archive may be named with a dash in front; check's folder not.
        {"list", {"-m.nif", "--json"}, {"-m.nif"}, {{}}},
        {"replace", {"-a.nif", "-b.nif", "0=x.dds"}, {"-a.nif", "-b.nif", "0=x.dds"}, {}},
        {"extract", {"-a.bsa", "-n", "-o.nif"}, {"-a.bsa", "-n", "-o.nif"}, {}},
        {"check", {"--json"}, {}, {{}}},
        {"list", {""}, {""}, {}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.command + " " + c.args[0]);
        CommandArgs parsed;
        std::string error;
        ASSERT_TRUE(ParseCommandArgs(*FindCliCommand(c.command), c.args, parsed, error)) << error;
        // In the row with --end -h --help both words are the values of --end, so they must not ask
        // for help.
        EXPECT_FALSE(parsed.help);
        EXPECT_EQ(parsed.operands, c.operands);
        std::vector<std::vector<std::string>> values;
        for (const GivenOption& given : parsed.options) {
            values.push_back(given.values);
        }
        EXPECT_EQ(values, c.values);
    }
}

TEST(CommandLineParse, ReplaceTakesIndexedPathsAsBytes) {
    ReplaceRequest request;
    std::string error;
    // Only the first equals sign separates index from path: 2=a=b\c.dds gives index 2 and the path
    // a=b\c.dds. Nothing after the sign, as in 0=, is an empty path and no error.
    ASSERT_TRUE(
        ParseReplaceArgs({"in.nif", "out.nif", "2=a=b\\c.dds", "0=", "1=~.dds"}, request, error))
        << error;
    EXPECT_EQ(request.source, "in.nif");
    EXPECT_EQ(request.destination, "out.nif");
    // The pairs stay in the order typed, 2, 0, 1, and are not sorted by index.
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {2, "a=b\\c.dds"}, {0, ""}, {1, "~.dds"}};
    EXPECT_EQ(request.newPaths, expected);
}

TEST(CommandLineParse, BatchKeepsRuleOrderAndLocations) {
    BatchRequest request;
    std::string error;
    // The option between the first two rules must not disturb their order, which matters because
    // each rule works on the result of the one before. An empty replacement is accepted and
    // deletes the match, whereas an empty pattern is refused.
    ASSERT_TRUE(ParseBatchArgs({"s", "d", "--end", ".tga", ".dds", "--only-modified", "--beginning",
                                "Textures", "textures", "--anywhere", "a", ""},
                               request, error))
        << error;
    EXPECT_TRUE(request.options.onlyModified);
    // A wrong count ends the test here, since the lines below index three rules.
    ASSERT_EQ(request.rules.size(), 3u);
    EXPECT_EQ(request.rules[0].location, End);
    EXPECT_EQ(request.rules[0].pattern, ".tga");
    EXPECT_EQ(request.rules[1].location, Beginning);
    EXPECT_EQ(request.rules[1].replacement, "textures");
    EXPECT_EQ(request.rules[2].location, Anywhere);
    EXPECT_EQ(request.rules[2].replacement, "");
}

} // namespace
