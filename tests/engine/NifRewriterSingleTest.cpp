/*
 * Covers work on a single model: ListTextures collects paths and offsets into a table, and
 * ReplaceTextures takes such a table with edited paths and writes a new file. The offsets tie the
 * two together, so a replacement checks them against the source's bytes and fails if they no
 * longer fit. The tests share a fixture that writes the same three-reference model before each of
 * them. They compare outcome, log, progress reports and file contents, and require that a stopped
 * or failed replacement leaves the destination alone.
 */
#include "NifRewriter.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using fixture::CLogRecorder;
using fixture::CScriptedProgress;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::Fraction;
using fixture::Le32;
using fixture::ProgressReport;
using fixture::Ref;

namespace {

// Three references, the first and the last with the same path.
const std::string kHead = Filler(8);
const std::string kFirst = Ref("textures\\a.dds");
const std::string kMiddle = Filler(3);
const std::string kSecond = Ref("textures\\b.tga");
const std::string kGap = Filler(5, '\x02');
const std::string kThird = Ref("textures\\a.dds");
const std::string kTail = Filler(4, '\x7F');
const std::string kModel = kHead + kFirst + kMiddle + kSecond + kGap + kThird + kTail;
// Where the length fields of the three references start. Each reference takes 4 + 14 = 18 bytes,
// so the second is at 8 + 18 + 3 = 29 and the third at 29 + 18 + 5 = 52. It ends at 70, and the
// tail brings the model to 74 bytes.
constexpr uint32_t kOffsets[] = {8, 29, 52};

// Turns the table into pairs, which compare with == and can be checked against a literal list in
// one expectation.
std::vector<std::pair<uint32_t, std::string>> Entries(const std::vector<TextureRef>& table) {
    std::vector<std::pair<uint32_t, std::string>> entries;
    for (const TextureRef& entry : table) {
        entries.emplace_back(entry.offset, entry.path);
    }
    return entries;
}

// The table a listing of kModel gives, in ascending order of offsets. Tests edit a copy, and the
// order matters because a replacement refuses an entry that starts before the end of the previous
// one.
std::vector<TextureRef> Listed() {
    return {{"textures\\a.dds", kOffsets[0]},
            {"textures\\b.tga", kOffsets[1]},
            {"textures\\a.dds", kOffsets[2]}};
}

// GoogleTest constructs a new fixture for each test, so each starts with its own folder and
// recorder. Tests that loop over cases share both between the cases and have to reset them.
class NifRewriterSingleTest : public testing::Test {
protected:
    void SetUp() override { m_folder.Write("in.nif", kModel); }

    std::string In() const { return m_folder.File("in.nif"); }
    std::string Out() const { return m_folder.File("out.nif"); }

    CTempFolder m_folder;
    CLogRecorder m_log;
};

TEST_F(NifRewriterSingleTest, ListingFindsEveryReferenceWithItsOffset) {
    CScriptedProgress progress;
    CNifRewriter rewriter(&progress);
    // The entry already in the table must survive, as a listing appends to what it is given.
    std::vector<TextureRef> table = {{"kept", 99}};
    EXPECT_EQ(rewriter.ListTextures(In(), table), RunDone);
    EXPECT_EQ(Entries(table),
              (std::vector<std::pair<uint32_t, std::string>>{{99, "kept"},
                                                             {kOffsets[0], "textures\\a.dds"},
                                                             {kOffsets[1], "textures\\b.tga"},
                                                             {kOffsets[2], "textures\\a.dds"}}));
    EXPECT_EQ(m_log.Text(), "Reading file.\nSearching for textures.\n");
    const uint64_t n = kModel.size();
    // Two reports of 0 come before the search. Each reference is then reported by its end, at 26,
    // 47 and 70 of 74 bytes, and the last report is 1.
    EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 1, 0.0f},
                                                               {0, 1, 0.0f},
                                                               {0, 1, Fraction(26, n)},
                                                               {0, 1, Fraction(47, n)},
                                                               {0, 1, Fraction(70, n)},
                                                               {0, 1, 1.0f}}));
}

TEST_F(NifRewriterSingleTest, ListingEndsOnWhatItCannotUse) {
    struct Case {
        const char* name;
        std::string bytes; // written as in.nif; empty: no file
        RunResult result;
        size_t entries;
        std::string log;
    };
    const std::string read = "Reading file.\nSearching for textures.\n";
    // A string that runs past the end makes the listing fail, while an invalid field or one inside
    // the string before merely ends it with RunDone. In each of these cases the entry found
    // earlier stays in the table, and the log gets no extra line. The string past the end claims
    // 30 bytes where only 5 + 2 = 7 follow.
    const std::vector<Case> cases = {
        {"no reference", Filler(40), RunDone, 0, read},
        {"string past the end", kHead + kFirst + Le32(30) + "c.dds" + Filler(2), RunFailed, 1,
         read},
        {"invalid field", kHead + kFirst + Ref("textures/b.dds") + kThird + kTail, RunDone, 1,
         read},
        {"field inside the string before",
         Ref("a.dds" + std::string("\x30\0\0\0", 4)) + "b.dds" + Filler(60), RunDone, 1, read},
        {"missing file", "", RunFailed, 0,
         "Reading file.\nCould not open file \"" + m_folder.File("in.nif") + "\"!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp has written the model already, so it must go for the missing-file case to find
        // nothing.
        std::filesystem::remove(In());
        if (!c.bytes.empty()) {
            m_folder.Write("in.nif", c.bytes);
        }
        // The recorder belongs to the fixture and would otherwise still hold the lines of the case
        // before.
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        std::vector<TextureRef> table;
        EXPECT_EQ(rewriter.ListTextures(In(), table), c.result);
        EXPECT_EQ(table.size(), c.entries);
        EXPECT_EQ(m_log.Text(), c.log);
    }
}

TEST_F(NifRewriterSingleTest, ListingStopsAtAnyReport) {
    // Pairs of the stopping report and the entries found by then. Reports 1 and 2 precede the
    // search, 3 follows the first reference and 5 the third. A stop at 6, the final report, still
    // counts as cancelled although all three entries are there.
    const std::vector<std::pair<size_t, size_t>> stops = {{1, 0}, {2, 0}, {3, 1}, {5, 3}, {6, 3}};
    for (const auto& [stopAt, entries] : stops) {
        SCOPED_TRACE(stopAt);
        CScriptedProgress progress(stopAt);
        CNifRewriter rewriter(&progress);
        std::vector<TextureRef> table;
        EXPECT_EQ(rewriter.ListTextures(In(), table), RunCancelled);
        EXPECT_EQ(table.size(), entries);
        EXPECT_EQ(progress.Reports().size(), stopAt);
    }
}

TEST_F(NifRewriterSingleTest, ReplacingOneEntryChangesOnlyThatReference) {
    std::vector<TextureRef> table = Listed();
    table[1].path = "new\\longer\\b.dds";
    CScriptedProgress progress;
    CNifRewriter rewriter(&progress);
    // The result is RunDone even though a path changed; RunChanged is what a rewrite by rules
    // returns.
    EXPECT_EQ(rewriter.ReplaceTextures(In(), Out(), table), RunDone);
    EXPECT_EQ(m_folder.Read("out.nif"),
              kHead + kFirst + kMiddle + Ref("new\\longer\\b.dds") + kGap + kThird + kTail);
    EXPECT_EQ(m_log.Text(), "Reading file.\n"
                            "Replacing textures.\n"
                            "  textures\\b.tga => new\\longer\\b.dds\n"
                            "Writing output.\n");
    // The pane shows the paths' bytes as Latin-1, the file names as the system's.
    EXPECT_EQ(m_log.TextureText(), "  textures\\b.tga => new\\longer\\b.dds\n");
    const uint64_t n = kModel.size();
    // Unlike a listing, a replacement reports the start of each reference, at 8, 29 and 52 of the
    // source's 74 bytes. Entries with an unchanged path are reported as well.
    EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 1, 0.0f},
                                                               {0, 1, 0.0f},
                                                               {0, 1, Fraction(kOffsets[0], n)},
                                                               {0, 1, Fraction(kOffsets[1], n)},
                                                               {0, 1, Fraction(kOffsets[2], n)},
                                                               {0, 1, 1.0f}}));
    EXPECT_EQ(m_folder.Read("in.nif"), kModel);
}

// The file is written even if nothing changes, and only entries whose path differs from the source
// get a log line. References without an entry in the table are copied.
TEST_F(NifRewriterSingleTest, ReplacementWritesWhatTheTableSays) {
    const std::string huge = "textures\\" + std::string(3000, 'h') + ".dds";
    struct Case {
        const char* name;
        std::vector<TextureRef> table;
        std::string output;
        std::string changes;
    };
    std::vector<TextureRef> duplicates = Listed();
    // Entries are matched by offset and not by path, so two references to the same texture can get
    // different new paths.
    duplicates[0].path = "x.dds";
    duplicates[2].path = "y.dds";
    std::vector<TextureRef> grown = Listed();
    grown[2].path = huge;
    std::vector<TextureRef> subset = Listed();
    subset.erase(subset.begin());
    // After the erase, index 0 is the reference at offset 29, and the one at 8 has no entry.
    subset[0].path = "b.dds";
    const std::vector<Case> cases = {
        {"empty table copies exactly", {}, kModel, ""},
        {"unchanged table copies exactly", Listed(), kModel, ""},
        {"each duplicate on its own", duplicates,
         kHead + Ref("x.dds") + kMiddle + kSecond + kGap + Ref("y.dds") + kTail,
         "  textures\\a.dds => x.dds\n  textures\\a.dds => y.dds\n"},
        {"a path past 2048 bytes grows the file", grown,
         kHead + kFirst + kMiddle + kSecond + kGap + Ref(huge) + kTail,
         "  textures\\a.dds => " + huge + "\n"},
        {"a table of some entries", subset,
         kHead + kFirst + kMiddle + Ref("b.dds") + kGap + kThird + kTail,
         "  textures\\b.tga => b.dds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        EXPECT_EQ(rewriter.ReplaceTextures(In(), Out(), c.table), RunDone);
        EXPECT_EQ(m_folder.Read("out.nif"), c.output);
        EXPECT_EQ(m_log.Text(),
                  "Reading file.\nReplacing textures.\n" + c.changes + "Writing output.\n");
    }
}

TEST_F(NifRewriterSingleTest, ReplacementOfTheSourceItself) {
    std::vector<TextureRef> table = Listed();
    // The new path has 5 bytes instead of 14, so the result is 9 bytes shorter than the file it
    // replaces, and no old bytes may remain at the end.
    table[0].path = "a.dds";
    CNifRewriter rewriter(nullptr);
    EXPECT_EQ(rewriter.ReplaceTextures(In(), In(), table), RunDone);
    EXPECT_EQ(m_folder.Read("in.nif"),
              kHead + Ref("a.dds") + kMiddle + kSecond + kGap + kThird + kTail);
    // Nothing but the model may be left in the folder, so a helper file would fail the test.
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"in.nif"});
}

TEST_F(NifRewriterSingleTest, EntriesThatNoLongerFitTheFileFailWithoutWriting) {
    const auto n = static_cast<uint32_t>(kModel.size());
    struct Case {
        const char* name;
        std::vector<TextureRef> table;
    };
    std::vector<TextureRef> repeated = Listed();
    // Two entries at 29: the second one starts before 47, where the reference just handled ends.
    repeated[2].offset = kOffsets[1];
    std::vector<TextureRef> inside = Listed();
    // 29 + 6 = 35 lies within the second string, which covers bytes 33 to 46.
    inside[2].offset = kOffsets[1] + 6;
    // A length field needs 4 bytes, so offset n - 3 = 71 is refused with only 3 left. The last
    // case has a valid first entry, which must not lead to a partly written file.
    const std::vector<Case> cases = {
        {"offset at the end", {{"a", n}}},
        {"offset past the end", {{"a", n + 1000}}},
        {"field does not fit", {{"a", n - 3}}},
        {"offset before the end of the previous reference", repeated},
        {"offset inside the previous string", inside},
        {"negative length field", {{"a", 0}}},
        // Three filler bytes and the first reference's length byte: a positive length far
        // past the end.
        {"old string past the end", {{"a", 5}}},
        {"later entry invalid after a good one", {Listed()[0], {"a", n}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        // One bad entry fails the whole replacement. The log ends with the error and has no
        // "Writing output." line, since the failure comes before that stage.
        EXPECT_EQ(rewriter.ReplaceTextures(In(), Out(), c.table), RunFailed);
        EXPECT_EQ(m_log.Text(), "Reading file.\nReplacing textures.\nFatal error: Invalid texture "
                                "offset in file \"" +
                                    In() + "\"!\n");
        EXPECT_FALSE(m_folder.Exists("out.nif"));
    }
}

TEST_F(NifRewriterSingleTest, StoppedReplacementWritesNothing) {
    std::vector<TextureRef> table = Listed();
    table[1].path = "changed.dds";
    // Reports 1 and 2 come before the entries, 3 to 5 belong to the entries and 6 is the final
    // one. Even a stop at 6 comes early enough to keep the destination as it was.
    for (const size_t stopAt : {1u, 2u, 3u, 5u, 6u}) {
        SCOPED_TRACE(stopAt);
        // Written again for each stop, so that damage by one case cannot carry over into the next.
        m_folder.Write("out.nif", "previous output");
        CScriptedProgress progress(stopAt);
        CNifRewriter rewriter(&progress);
        EXPECT_EQ(rewriter.ReplaceTextures(In(), Out(), table), RunCancelled);
        EXPECT_EQ(progress.Reports().size(), stopAt);
        EXPECT_EQ(m_folder.Read("out.nif"), "previous output");
    }
}

TEST_F(NifRewriterSingleTest, ReplacementReportsReadAndWriteFailures) {
    struct Case {
        std::string source;
        std::string destination;
        std::string message;
    };
    // The stage lines show how far a run got: a missing source ends it during reading, while a
    // destination in a folder that does not exist is noticed only when the output is opened.
    const std::vector<Case> cases = {
        {m_folder.File("missing.nif"), Out(),
         "Reading file.\nCould not open file \"" + m_folder.File("missing.nif") + "\"!\n"},
        {In(), m_folder.File("nowhere/out.nif"),
         "Reading file.\nReplacing textures.\nWriting output.\nFatal error: could not open output "
         "file \"" +
             m_folder.File("nowhere/out.nif") + "\"!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        EXPECT_EQ(rewriter.ReplaceTextures(c.source, c.destination, Listed()), RunFailed);
        EXPECT_EQ(m_log.Text(), c.message);
    }
    EXPECT_EQ(m_folder.Names(), std::vector<std::string>{"in.nif"});
}

} // namespace
