/*
 * Runs replacement rules over models that hold texture references, each a 4-byte length followed
 * by the path's bytes. The first test sends every case through CRuleRewrite, whose pieces
 * PieceVectors resolves against the input and a buffer of references, and through
 * CNifRewriter::RewriteBuffer, which fills one output buffer; both must agree on bytes, outcome
 * and log. The next two use a scripted progress object to fix the order of the reports and what a
 * stop at a given report leaves behind. The last two call ProcessFile in a temporary folder, where
 * outcome and only-modified flag decide whether the destination is touched.
 */
#include "NifRewriter.h"

#include "NifFixture.h"
#include "Rebuild.h"
#include "RuleRewrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using fixture::Bytes;
using fixture::CLogRecorder;
using fixture::CScriptedProgress;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::Fraction;
using fixture::Le32;
using fixture::Load;
using fixture::ProgressReport;
using fixture::Ref;

namespace {

// One model and its rules with everything a run must yield. The same expectations serve both ways
// of rewriting, so a case passes only if the two agree.
struct RewriteCase {
    const char* name;
    std::string input;
    std::vector<ReplacementRule> rules;
    std::string output;
    RunResult outcome;
    std::string log;
};

// RunChanged means that a rule matched, not that bytes differ: replacing "a\" by "a\" gives the
// same file, yet counts as a change and is logged. A log line shows the path as read and the path
// after all the rules, so the step over "\B\" in the first case does not appear. A run without a
// match logs nothing.
TEST(NifRewriterRewriteTest, RebuildsEveryReferenceThroughTheRules) {
    // 3000 letters and the 4 bytes of ".dds" make a path of 3004 bytes, which both the file and
    // the log must hold in full.
    const std::string longPath = std::string(3000, 'x') + ".dds";
    // The length field follows the new path: "abcdefghij.dds" has 14 bytes and gets 20 when "abc"
    // becomes "abcdefghi", so the field goes from 14 to 20. When a scan ends early, references
    // already rewritten stay rewritten and later ones are copied, even "textures\c.dds", which the
    // "tex" rule would match. In the case of a field inside the string before, the log shows
    // "a.dds0" because the text ends at the zero byte after 0x30, the digit 0, while the file
    // keeps the whole 12-byte string.
    const std::vector<RewriteCase> cases = {
        {"rules apply in order to the result of the one before",
         Filler(5) + Ref("textures\\A\\rock.dds") + Filler(3),
         {{"\\A\\", "\\B\\", Anywhere}, {"\\B\\", "\\C\\", Anywhere}},
         Filler(5) + Ref("textures\\C\\rock.dds") + Filler(3),
         RunChanged,
         "\n  textures\\A\\rock.dds => textures\\C\\rock.dds\n"},
        {"a path growing by 6 bytes moves what follows",
         Filler(2) + Ref("abcdefghij.dds") + Filler(4, '\x01') + Ref("keep\\b.tga") + "tail",
         {{"abc", "abcdefghi", Beginning}},
         Filler(2) + Ref("abcdefghidefghij.dds") + Filler(4, '\x01') + Ref("keep\\b.tga") + "tail",
         RunChanged,
         "\n  abcdefghij.dds => abcdefghidefghij.dds\n"},
        {"one blank line before the first of several changes",
         Ref("textures\\a.dds") + Filler(1) + Ref("other\\b.dds") + Filler(1) +
             Ref("textures\\c.dds") + Filler(1),
         {{"textures\\", "tex\\", Beginning}, {".dds", ".png", End}},
         Ref("tex\\a.png") + Filler(1) + Ref("other\\b.png") + Filler(1) + Ref("tex\\c.png") +
             Filler(1),
         RunChanged,
         "\n  textures\\a.dds => tex\\a.png\n  other\\b.dds => other\\b.png\n"
         "  textures\\c.dds => tex\\c.png\n"},
        {"replacement equal to its pattern",
         Filler(1) + Ref("a\\b.dds") + Filler(1),
         {{"a\\", "a\\", Beginning}},
         Filler(1) + Ref("a\\b.dds") + Filler(1),
         RunChanged,
         "\n  a\\b.dds => a\\b.dds\n"},
        {"no rule matched",
         Filler(3) + Ref("a\\b.dds") + Filler(3),
         {{"zz", "y", Anywhere}},
         Filler(3) + Ref("a\\b.dds") + Filler(3),
         RunDone,
         ""},
        {"no reference",
         std::string("NIF\0\1\2 no texture here.", 23),
         {{"a", "b", Anywhere}},
         std::string("NIF\0\1\2 no texture here.", 23),
         RunDone,
         ""},
        {"an invalid field ends the scan and the rest is copied",
         Ref("tex\\a.dds") + Filler(1) + Ref("textures/b.dds") + Ref("textures\\c.dds") + "end",
         {{"tex", "t", Beginning}},
         Ref("t\\a.dds") + Filler(1) + Ref("textures/b.dds") + Ref("textures\\c.dds") + "end",
         RunChanged,
         "\n  tex\\a.dds => t\\a.dds\n"},
        {"a string past the end ends the scan and the rest is copied",
         Filler(3) + Ref("a\\b.dds") + Filler(2) + Le32(40) + "a\\d.dds" + Filler(2),
         {{"a\\", "x\\", Beginning}},
         Filler(3) + Ref("x\\b.dds") + Filler(2) + Le32(40) + "a\\d.dds" + Filler(2),
         RunChanged,
         "\n  a\\b.dds => x\\b.dds\n"},
        {"a path past 2048 bytes is written in full",
         Filler(1) + Ref("a.dds") + Filler(1),
         {{"a", std::string(3000, 'x'), Beginning}},
         Filler(1) + Ref(longPath) + Filler(1),
         RunChanged,
         "\n  a.dds => " + longPath + "\n"},
        {"a field inside the string before ends the scan",
         Ref("a.dds" + std::string("\x30\0\0\0", 4) + "xyz") + "b.dds" + Filler(60),
         {{"a.dds", "c.dds", Beginning}, {"b.dds", "d.dds", End}},
         Ref("c.dds" + std::string("\x30\0\0\0", 4) + "xyz") + "b.dds" + Filler(60),
         RunChanged,
         "\n  a.dds0 => c.dds0\n"},
        {"back-to-back references",
         Ref("a.dds") + Ref("b.dds") + Filler(1),
         {{".dds", ".tga", End}},
         Ref("a.tga") + Ref("b.tga") + Filler(1),
         RunChanged,
         "\n  a.dds => a.tga\n  b.dds => b.tga\n"},
    };
    for (const RewriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        CByteBuffer input(4096);
        Load(input, c.input);
        {
            SCOPED_TRACE("the pieces as written");
            // The block destroys this recorder before the one for RewriteBuffer is constructed, so
            // each run is compared with its own log.
            CLogRecorder log;
            CRuleRewrite rewrite(nullptr);
            rewrite.SetReferencePause(std::chrono::milliseconds(0));
            // The buffers of the file before hold more than this one needs.
            CByteBuffer references(4096);
            Load(references, Filler(9000, 'q'));
            // RewritePieces has to drop these three stale pieces, as the joined bytes below must
            // equal the expected file and nothing more.
            std::vector<RewritePiece> pieces(3, RewritePiece{true, 0, 1});
            // No case expects RunFailed, so a call that leaves the variable alone fails the check.
            RunResult outcome = RunFailed;
            EXPECT_TRUE(rewrite.RewritePieces(input, references, pieces, c.rules, outcome));
            EXPECT_EQ(outcome, c.outcome);
            std::string written;
            // Joined in their order, the vectors give the bytes that a gathered write of them
            // would put in a file.
            for (const iovec& piece : PieceVectors(pieces, input, references)) {
                written.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
            }
            EXPECT_EQ(written, c.output);
            EXPECT_EQ(log.Text(), c.log);
        }
        CLogRecorder log;
        CNifRewriter rewriter(nullptr);
        rewriter.SetReferencePause(std::chrono::milliseconds(0));
        CByteBuffer output(4096);
        // The output buffer of the file before holds more bytes than this one needs.
        Load(output, Filler(9000, 'q'));
        RunResult outcome = RunFailed;
        // The output buffer comes back even if no rule matched. The caller then holds a copy of
        // the input, not the input buffer itself.
        EXPECT_EQ(rewriter.RewriteBuffer(input, output, c.rules, outcome), &output);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(Bytes(output), c.output);
        EXPECT_EQ(log.Text(), c.log);
    }
}

TEST(NifRewriterRewriteTest, ReportsAfterEachReferenceAndAtTheEnd) {
    // The first reference ends at 7 + 11 = 18, the second at 18 + 9 + 11 = 38 and the third at 38
    // + 30 + 9 = 77. The closing "!" makes n 78.
    const std::string bytes =
        Filler(7) + Ref("a\\b.dds") + Filler(9) + Ref("c\\d.tga") + Filler(30) + Ref("e.png") + "!";
    CByteBuffer input(4096);
    Load(input, bytes);
    CByteBuffer output(4096);
    CScriptedProgress progress;
    CNifRewriter rewriter(&progress);
    RunResult outcome = RunFailed;
    ASSERT_NE(rewriter.RewriteBuffer(input, output, {{"c\\", "x\\", Beginning}}, outcome), nullptr);
    EXPECT_EQ(outcome, RunChanged);
    const uint64_t n = bytes.size();
    // References that no rule matches are reported too: only the second path starts with "c\". The
    // last report is exactly 1, which 77 / 78 does not reach.
    EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 1, Fraction(18, n)},
                                                               {0, 1, Fraction(38, n)},
                                                               {0, 1, Fraction(77, n)},
                                                               {0, 1, 1.0f}}));
}

TEST(NifRewriterRewriteTest, StopEndsTheRebuildWithCancelled) {
    CByteBuffer input(4096);
    // Two references give three reports: one after each reference and one at the end of the
    // buffer.
    Load(input, Filler(3) + Ref("a\\b.dds") + Filler(3) + Ref("a\\c.dds") + Filler(3));
    CByteBuffer large(4096);
    // The long filler makes the scanner report while it is still searching, so the first report
    // comes before the only reference is reached.
    Load(large, Filler(300000) + Ref("a\\b.dds") + Filler(3));
    struct Case {
        const char* name;
        const CByteBuffer& input;
        size_t stopAt;
        bool abandoned; // the half-built output is not returned
    };
    const std::vector<Case> cases = {
        {"after the first reference", input, 1, true},
        {"after the last reference", input, 2, true},
        {"at the end of the buffer", input, 3, false},
        {"at a scanner tick", large, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedProgress progress(c.stopAt);
        CNifRewriter rewriter(&progress);
        CByteBuffer output(4096);
        RunResult outcome = RunDone;
        // A non-null result does not mean a finished run. When stopped at the end of the buffer or
        // at a scanner tick, the call still returns the buffer, and only the outcome tells of the
        // stop.
        CByteBuffer* result =
            rewriter.RewriteBuffer(c.input, output, {{"a\\", "b\\", Beginning}}, outcome);
        EXPECT_EQ(outcome, RunCancelled);
        EXPECT_EQ(result == nullptr, c.abandoned);
        // No report may follow the one that asked for the stop.
        EXPECT_EQ(progress.Reports().size(), c.stopAt);
    }
}

struct ProcessCase {
    const char* name;
    // Picks the rule: "textures\" matches the one path in the model, "nothing\" does not.
    bool matches;
    // Matters only for a file without a match: set, the file is not written; clear, it is copied
    // byte for byte.
    bool onlyModified;
    // Number of the report that asks for a stop, with 0 letting the run finish. The model has one
    // reference, so 1 stops after it and 2 at the end.
    size_t stopAt;
    RunResult result;
    bool written;
};

TEST(NifRewriterRewriteTest, ProcessFileWritesCopiesSkipsOrLeavesTheDestination) {
    const std::string source = Filler(4) + Ref("textures\\rock.dds") + Filler(4);
    const std::string rebuilt = Filler(4) + Ref("tex\\rock.dds") + Filler(4);
    const std::vector<ProcessCase> cases = {
        {"matched, only-modified clear", true, false, 0, RunChanged, true},
        {"matched, only-modified set", true, true, 0, RunChanged, true},
        {"unmatched, only-modified clear: exact copy", false, false, 0, RunDone, true},
        {"unmatched, only-modified set: skipped", false, true, 0, RunDone, false},
        {"stopped, only-modified clear", true, false, 1, RunCancelled, false},
        {"stopped, only-modified set", true, true, 1, RunCancelled, false},
        {"stopped at the end", false, false, 2, RunCancelled, false},
    };
    for (const ProcessCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder folder;
        folder.Write("in.nif", source);
        // With contents already in place, a skipped or stopped run can be told from one that
        // emptied the destination before giving up.
        folder.Write("out.nif", "previous output");
        CLogRecorder log;
        CScriptedProgress progress(c.stopAt);
        CNifRewriter rewriter(&progress);
        const std::vector<ReplacementRule> rules = {
            {c.matches ? "textures\\" : "nothing\\", "tex\\", Beginning}};
        EXPECT_EQ(rewriter.ProcessFile(folder.File("in.nif"), folder.File("out.nif"), rules,
                                       c.onlyModified),
                  c.result);
        const std::string expected = c.matches ? rebuilt : source;
        EXPECT_EQ(folder.Read("out.nif"), c.written ? expected : "previous output");
        EXPECT_EQ(folder.Read("in.nif"), source);
    }
}

TEST(NifRewriterRewriteTest, ProcessFileReportsReadAndWriteFailures) {
    CTempFolder folder;
    folder.Write("in.nif", Ref("a\\b.dds") + Filler(1));
    folder.Write("empty.nif", "");
    const std::vector<ReplacementRule> rules = {{"a\\", "b\\", Beginning}};
    struct Case {
        std::string source;
        std::string destination;
        std::string log;
    };
    // A missing and an empty source give different messages. In the third case the change is
    // logged ahead of the failure, because the rebuild is done before the output is opened.
    const std::vector<Case> cases = {
        {folder.File("missing.nif"), folder.File("out.nif"),
         "Could not open file \"" + folder.File("missing.nif") + "\"!\n"},
        {folder.File("empty.nif"), folder.File("out.nif"),
         "Fatal error: Faild to read file \"" + folder.File("empty.nif") + "\"!\n"},
        {folder.File("in.nif"), folder.File("nowhere/out.nif"),
         "\n  a\\b.dds => b\\b.dds\nFatal error: could not open output file \"" +
             folder.File("nowhere/out.nif") + "\"!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.destination);
        CLogRecorder log;
        CNifRewriter rewriter(nullptr);
        EXPECT_EQ(rewriter.ProcessFile(c.source, c.destination, rules, false), RunFailed);
        EXPECT_EQ(log.Text(), c.log);
    }
    // A failed run may leave no new file behind, neither out.nif nor a partial one under another
    // name.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"empty.nif", "in.nif"}));
}

} // namespace
