/*
 * Runs whole commands inside the test process on small models in a temporary folder, and compares
 * exit status, output, messages and the files left behind. The fixture keeps the output of earlier
 * runs, so Out() and Err() grow with every Run of a test. Expected texts therefore follow the
 * order of the runs, and some checks first note the length so far to look only at what the next
 * run adds. Offsets and sizes in the expectations follow from the bytes of the model, so changing
 * Model() means working them out again.
 */
#include "CliFixture.h"
#include "CommandTable.h"
#include "Interrupt.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

using fixture::Filler;
using fixture::Ref;

namespace {

// A small model: filler, three references, filler.
std::string Model() {
    // A reference is a four-byte length followed by the path, so each of these takes 4 + 14 = 18
    // bytes. They start at 5, at 5 + 18 + 7 = 30 and at 30 + 18 + 2 = 50, and the file has 71
    // bytes. The explicit length 2 is needed because the text would otherwise end at its zero
    // byte.
    return std::string("NIF\x01\x02", 5) + Ref("textures\\a.dds") + std::string(7, '\xff') +
           Ref("textures\\b.tga") + std::string("\x00\x10", 2) + Ref("textures\\c.dds") +
           std::string(3, '\x7f');
}

// Each test compares the output of all its runs at once.
class CommandsTest : public clifixture::CliTest {
protected:
    CommandsTest() { m_bKeepEarlierRuns = true; }
};

TEST_F(CommandsTest, ListPrintsIndexOffsetAndPathWithTheLogOnStandardError) {
    WriteFile("m.nif", Model());
    EXPECT_EQ(Run({"list", P("m.nif")}), kExitOk);
    EXPECT_EQ(Out(), "0\t5\ttextures\\a.dds\n1\t30\ttextures\\b.tga\n2\t50\ttextures\\c.dds\n");
    EXPECT_EQ(Err(), "Reading file.\nSearching for textures.\nOperation completed successfully.\n");
}

TEST_F(CommandsTest, ListFailures) {
    WriteFile("empty.nif", "");
    // The three runs fail in different ways: a file that cannot be opened, one without content,
    // and an empty name. The last gets a log line only, as there is no file to give a reason for.
    EXPECT_EQ(Run({"list", P("missing.nif")}), kExitFailed);
    EXPECT_EQ(Run({"list", P("empty.nif")}), kExitFailed);
    EXPECT_EQ(Run({"list", ""}), kExitFailed);
    EXPECT_EQ(Out(), "");
    // After each log line, the reason on a line of its own.
    EXPECT_EQ(Err(), "Reading file.\nCould not open file \"" + P("missing.nif") +
                         "\"!\nvarnhold-cli: " + P("missing.nif") +
                         ": No such file or directory\n"
                         "Reading file.\nFatal error: Faild to read file \"" +
                         P("empty.nif") + "\"!\nvarnhold-cli: " + P("empty.nif") +
                         ": the file is empty\nNo source file selected.\n");
}

TEST_F(CommandsTest, ReplaceGivesNamedEntriesTheirNewPaths) {
    WriteFile("m.nif", Model());
    EXPECT_EQ(Run({"replace", P("m.nif"), P("out.nif"), "1=tex\\longer\\b.dds"}), kExitOk);
    EXPECT_EQ(Out(), "Reading file.\nReplacing textures.\n"
                     "  textures\\b.tga => tex\\longer\\b.dds\n"
                     "Writing output.\nOperation completed successfully.\n");
    EXPECT_EQ(Err(), "");
    std::string expected = Model();
    // The 18 bytes of the old reference at offset 30 give way to 4 + 16 = 20, length field
    // included. Comparing the whole file shows that everything after it moved by two bytes
    // unchanged.
    expected.replace(30, 18, Ref("tex\\longer\\b.dds"));
    EXPECT_EQ(ReadFile("out.nif"), expected);
}

TEST_F(CommandsTest, ReplaceOverTheSourceItself) {
    WriteFile("m.nif", Model());
    EXPECT_EQ(Run({"replace", P("m.nif"), P("m.nif"), "0=x.dds"}), kExitOk);
    std::string expected = Model();
    // The new reference has 9 bytes instead of 18, so the file gets shorter; the comparison would
    // show any rest of the old content left at its end.
    expected.replace(5, 18, Ref("x.dds"));
    EXPECT_EQ(ReadFile("m.nif"), expected);
}

TEST_F(CommandsTest, ReplaceRefusalsWriteNothing) {
    WriteFile("m.nif", Model());
    WriteFile("plain.nif", "no textures in here");
    // A model without references is a failure of the run, while an index or a byte that does not
    // fit is a usage error. The two have different exit statuses.
    EXPECT_EQ(Run({"replace", P("plain.nif"), P("out.nif")}), kExitFailed);
    EXPECT_EQ(Out(), "File has no external texture references!\n");
    // The model has the entries 0 to 2, so 3 is the first index out of range. This can be known
    // only after the model has been read.
    EXPECT_EQ(Run({"replace", P("m.nif"), P("out.nif"), "3=x.dds"}), kExitUsage);
    EXPECT_NE(Err().find("there is no entry 3"), std::string::npos) << Err();
    EXPECT_FALSE(fs::exists(P("out.nif")));
    // A byte that is no path character would end every later scan of the written file.
    EXPECT_EQ(Run({"replace", P("m.nif"), P("out.nif"), "0=\xfcn\xef.dds"}), kExitUsage);
    EXPECT_NE(Err().find("holds the byte 0xFC, which is not a path character"), std::string::npos)
        << Err();
    EXPECT_FALSE(fs::exists(P("out.nif")));
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", Model());
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "--anywhere", "tex", "t\xe9x"}), kExitUsage);
    // The replacement is refused before the destination folder is created.
    EXPECT_FALSE(fs::exists(P("dst")));
}

TEST_F(CommandsTest, ReplaceShowsTheListingFailureOnStandardError) {
    EXPECT_EQ(Run({"replace", P("missing.nif"), P("out.nif")}), kExitFailed);
    EXPECT_EQ(Out(), "");
    // When the model cannot be read, the log goes to standard error and standard output stays
    // empty; a replacement that succeeds has its log on standard output.
    EXPECT_EQ(Err(), "Reading file.\nCould not open file \"" + P("missing.nif") +
                         "\"!\nvarnhold-cli: " + P("missing.nif") +
                         ": No such file or directory\n");
}

TEST_F(CommandsTest, BatchRewritesTheFolderWithTheRunLog) {
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", Model());
    WriteFile("src/b.NIF", "nothing to see");
    WriteFile("src/notes.txt", "ignored");
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "--end", ".tga", ".dds", "--beginning",
                   "textures\\", "tex\\"}),
              kExitOk);
    // Both rules act on textures\b.tga, the second on the result of the first, and the log shows
    // one line from the original path to the final one. b.NIF shows that the extension is matched
    // without regard to case, and that a file without references is copied.
    EXPECT_EQ(Out(), "Created directory \"" + P("dst") +
                         "\".\n"
                         "a.nif\n"
                         "  textures\\a.dds => tex\\a.dds\n"
                         "  textures\\b.tga => tex\\b.dds\n"
                         "  textures\\c.dds => tex\\c.dds\n"
                         "b.NIF copied.\n"
                         "Operation completed successfully.\n");
    EXPECT_EQ(ReadFile("dst/b.NIF"), "nothing to see");
    // Each of the three paths loses five bytes when textures becomes tex, 15 in all; .tga and .dds
    // are equally long.
    EXPECT_EQ(ReadFile("dst/a.nif").size(), Model().size() - 15);
    EXPECT_FALSE(fs::exists(P("dst/notes.txt")));
}

TEST_F(CommandsTest, BatchRefusesFoldersLikeTheWindow) {
    WriteFile("file", "x");
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", Model());
    EXPECT_EQ(Run({"batch", P("file"), P("dst"), "--anywhere", "a", "b"}), kExitFailed);
    // Only the last folder of a destination path is created, so a missing parent is a failure.
    EXPECT_EQ(Run({"batch", P("src"), P("no/such/dst"), "--anywhere", "a", "b"}), kExitFailed);
    EXPECT_EQ(Run({"batch", "", P("dst"), "--anywhere", "a", "b"}), kExitFailed);
    EXPECT_EQ(Run({"batch", P("src"), "", "--anywhere", "a", "b"}), kExitFailed);
    EXPECT_EQ(Out(), "Source directory \"" + P("file") +
                         "\" is not a directory!\n"
                         "Destination directory \"" +
                         P("no/such/dst") +
                         "\" could not be created!\n"
                         "No source directory specified!\n"
                         "No destination directory specified!\n");
    // The first and third runs name a dst that could be created; its absence shows that the source
    // is checked before that happens.
    EXPECT_FALSE(fs::exists(P("dst")));
}

TEST_F(CommandsTest, BatchFailureEndsWithTheEngineMessage) {
    fs::create_directory(P("src"));
    // With the destination already there, the log has no line about creating it and starts with
    // the file's name.
    fs::create_directory(P("dst"));
    WriteFile("src/empty.nif", "");
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "--anywhere", "a", "b"}), kExitFailed);
    // The engine's message follows the name directly, because the line for a file is still open
    // when reading it fails.
    EXPECT_EQ(Out(), "empty.nif" + std::string("Fatal error: Faild to read file \"") + P("src") +
                         "/empty.nif\"!\n");
    fs::remove(P("src/empty.nif"));
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "--anywhere", "a", "b"}), kExitFailed);
    // The output still begins with the text of the first run, so the message is searched for
    // instead of compared.
    EXPECT_NE(Out().find("No input files found.\n"), std::string::npos);
}

TEST_F(CommandsTest, InterruptStopsWithoutWriting) {
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", Model());
    WriteFile("m.nif", Model());
    InstallSignalHandlers();
    // raise returns after the handler has run, so the request is visible on the next line. One
    // signal serves all three runs because the request stays set. A second one must not be raised,
    // as it would end the test process from the handler.
    std::raise(SIGINT);
    ASSERT_TRUE(StopRequested());
    // With SIGINT being 2, the status is 130.
    EXPECT_EQ(Run({"batch", P("src"), P("dst"), "--anywhere", "a", "b"}), 128 + SIGINT);
    EXPECT_EQ(Run({"replace", P("m.nif"), P("out.nif"), "0=x.dds"}), 128 + SIGINT);
    EXPECT_EQ(Run({"list", P("m.nif")}), 128 + SIGINT);
    // batch and replace log to standard output, so their two endings are here; the one of list is
    // on standard error.
    EXPECT_EQ(Out(), "Created directory \"" + P("dst") + "\".\n\nAborted.\nAborted.\n");
    EXPECT_EQ(Err(), "Reading file.\nAborted.\n");
    // batch creates its destination before it notices the stop, so the folder exists but has to be
    // empty.
    EXPECT_TRUE(fs::is_empty(P("dst")));
    EXPECT_FALSE(fs::exists(P("out.nif")));
}

TEST_F(CommandsTest, HelpAndVersion) {
    EXPECT_EQ(Run({"--version"}), kExitOk);
    EXPECT_EQ(Run({"--help"}), kExitOk);
    EXPECT_EQ(Out(), std::string("varnhold-cli 0.30\n") + UsageText());
    EXPECT_EQ(Run({"batch", "a"}), kExitUsage);
    // rfind with position 0 can match only at the very start. The usage text that follows the
    // message is left out of the check.
    EXPECT_EQ(Err().rfind("varnhold-cli: batch needs a source and a destination\n", 0), 0u);
}

// --help and the manual page show every command of the table.
TEST_F(CommandsTest, HelpAndManualListEveryCommand) {
    ASSERT_EQ(Run({"--help"}), kExitOk);
    const std::string help = Out();
    std::ifstream manualFile(VARNHOLD_MANUAL);
    // Without the extra parentheses around the first iterator this line would declare a function
    // instead of a string.
    const std::string manual((std::istreambuf_iterator<char>(manualFile)),
                             std::istreambuf_iterator<char>());
    ASSERT_FALSE(manual.empty());
    // An empty table would let the loop pass without checking anything.
    ASSERT_FALSE(CliCommands().empty());
    for (const CliCommand* command : CliCommands()) {
        const std::string name(command->name);
        SCOPED_TRACE(name);
        // The first search finds the command's usage line, the second its summary at the start of
        // a line. The next two look for the same pair in the manual's roff source.
        EXPECT_NE(help.find("  varnhold-cli " + name + " "), std::string::npos);
        EXPECT_NE(help.find("\n" + name + " "), std::string::npos);
        EXPECT_NE(manual.find("\n.B varnhold-cli " + name + "\n"), std::string::npos);
        EXPECT_NE(manual.find("\n.BI " + name + " "), std::string::npos);
        // The lookup has to return the table's own entry, so the pointers are compared.
        EXPECT_EQ(FindCliCommand(name), command);
    }
    EXPECT_EQ(FindCliCommand("frobnicate"), nullptr);
}

// A path holding a tab or a line feed must not make rows of its own; --json gives every byte.
TEST_F(CommandsTest, ListShowsAwkwardPathsUnambiguously) {
    // A string's length may take in bytes after the extension, of any value.
    const std::string awkward("tex\\a.dds\t1\n\x01\xE9\"q", 16);
    WriteFile("m.nif", Filler(5) + Ref("textures\\a.dds") + Filler(3) + Ref(awkward) + Filler(2));
    EXPECT_EQ(Run({"list", P("m.nif")}), kExitOk);
    // The escapes have exactly two hex digits, so \x091 reads as a tab followed by the character
    // 1. Control bytes are escaped here, while 0xE9 and the quote go out as they are.
    EXPECT_EQ(Out(), "0\t5\ttextures\\a.dds\n"
                     "1\t26\ttex\\a.dds\\x091\\x0A\\x01\xE9\"q\n");
    EXPECT_EQ(Run({"list", "--json", P("m.nif")}), kExitOk);
    EXPECT_EQ(Out().substr(Out().find('{')),
              "{\"index\":0,\"offset\":5,\"path\":\"textures\\\\a.dds\"}\n"
              "{\"index\":1,\"offset\":26,\"path\":\"tex\\\\a."
              "dds\\u00091\\u000a\\u0001\\u00e9\\\"q\"}\n");
}

// A line feed taken in by a length and the text \x0A show apart.
TEST_F(CommandsTest, ListShowsABackslashThatWouldReadAsAnEscapeEscaped) {
    WriteFile("m.nif", Filler(5) + Ref("a.dds\n") + Filler(3) + Ref("a.dds\\x0A") + Filler(2) +
                           Ref("textures\\x.dds") + Filler(2));
    EXPECT_EQ(Run({"list", P("m.nif")}), kExitOk);
    // A backslash is escaped only where x and two hex digits follow, since only that could be
    // taken for an escape. In textures\x.dds a dot follows the x, so the path stays as it is.
    EXPECT_EQ(Out(), "0\t5\ta.dds\\x0A\n"
                     "1\t18\ta.dds\\x5Cx0A\n"
                     "2\t33\ttextures\\x.dds\n");
}

// A name in the command line's own messages can neither forge a line nor move the cursor.
TEST_F(CommandsTest, NamesInTheCommandLinesMessagesShowControlBytesAsEscapes) {
    WriteFile("m\n\033[2J.nif", Model());
    EXPECT_EQ(Run({"replace", P("m\n\033[2J.nif"), P("out.nif"), "3=x.dds"}), kExitUsage);
    // The file on disk has the raw bytes in its name and is opened by them; the escapes appear
    // only in the message.
    EXPECT_EQ(Err(), "varnhold-cli: " + P("m\\x0A\\x1B[2J.nif") +
                         " lists entries 0 to 2; there is no entry 3\n");
    const size_t before = Err().size();
    EXPECT_EQ(Run({"list", P("gone\nvarnhold-cli: forged.nif")}), kExitFailed);
    // The line feed in front requires the reason to start a line of its own, and the start
    // position keeps the search within this run's text.
    EXPECT_NE(Err().find("\nvarnhold-cli: " + P("gone\\x0Avarnhold-cli: forged.nif") +
                             ": No such file or directory\n",
                         before),
              std::string::npos)
        << Err();
}

TEST_F(CommandsTest, FailuresTheLogLeavesUnexplainedGetTheirReason) {
    // The last string's length runs past the end of the file.
    WriteFile("cut.nif", Filler(4) + fixture::Le32(50) + "textures\\a.dds" + Filler(1));
    EXPECT_EQ(Run({"list", P("cut.nif")}), kExitFailed);
    // The file has 4 + 4 + 14 + 1 = 23 bytes, but a length of 50 would put the end of the path at
    // 58. The reported offset 4 is that of the length field. The log stops after the search line,
    // so the reason is the only explanation given.
    EXPECT_EQ(Err(), "Reading file.\nSearching for textures.\nvarnhold-cli: " + P("cut.nif") +
                         ": the texture path at offset 4 runs past the end of the file\n");
    fs::create_directory(P("src"));
    WriteFile("src/a.nif", Model());
    const size_t before = Err().size();
    EXPECT_EQ(Run({"batch", P("src"), P("missing/dst"), "--anywhere", "a", "b"}), kExitFailed);
    EXPECT_EQ(Out(), "Destination directory \"" + P("missing/dst") + "\" could not be created!\n");
    EXPECT_EQ(Err().substr(before),
              "varnhold-cli: " + P("missing/dst") + ": No such file or directory\n");
}

} // namespace
