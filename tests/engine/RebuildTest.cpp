/*
 * Rebuilds a small model under a size limit and checks how each way a rebuild can end is logged.
 * The limit applies to the rewritten size and must act alike whether new paths come from rules or
 * from a table, as both feed RebuildPieces through IReferenceSource.
 */
#include "Rebuild.h"

#include "NifFixture.h"
#include "RuleRewrite.h"
#include "TableSource.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using fixture::CLogRecorder;
using fixture::Filler;
using fixture::Load;
using fixture::Ref;

namespace {

// A model of 15 bytes whose one path grows by three bytes with either source of new paths.
const std::string kModel = Filler(3) + Ref("a.dds") + Filler(3);
const std::vector<ReplacementRule> kRules = {{"a", "abcd", Beginning}};
// Offset 3 is the length field right after the filler. The new path has 8 bytes, so the result is
// 3 + 4 + 8 + 3 = 18 bytes.
const std::vector<TextureRef> kTable = {{"abcd.dds", 3}};

TEST(RebuildTest, AFileLargerThanTheLimitIsRefused) {
    CByteBuffer input(4096);
    Load(input, kModel);
    const CFileProgress progress(nullptr);
    struct Case {
        const char* name;
        uint64_t limit;
        RebuildEnd end;
        std::string problem;
    };
    // The limit is inclusive: 18 bytes pass at a limit of 18 and are refused at 17.
    const std::vector<Case> cases = {
        {"one byte over", 17, RebuildEnd::TooLarge,
         "the rewritten file would be 18 bytes, larger than the 17 bytes that can be read"},
        {"at the limit", 18, RebuildEnd::Complete, ""},
        {"the largest file read", kMaxRebuiltSize, RebuildEnd::Complete, ""},
    };
    for (const Case& c : cases) {
        for (const bool rules : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (rules ? ", rules" : ", table"));
            const CLogRecorder log;
            CRuleSource byRules(input, kRules, progress, std::chrono::milliseconds(0));
            CTableSource byTable(input, kTable, progress);
            // The two sources are unrelated classes to the conditional operator, so one side is
            // cast to the shared base for the other to convert to it.
            IReferenceSource& source = rules ? static_cast<IReferenceSource&>(byRules) : byTable;
            CByteBuffer references(4096);
            std::vector<RewritePiece> pieces;
            const RebuildResult result = RebuildPieces(input, source, references, pieces, c.limit);
            EXPECT_EQ(result.end, c.end);
            EXPECT_EQ(result.problem, c.problem);
        }
    }
}

// The returned text and the log line are separate: an invalid entry is logged but returns empty
// text.
TEST(RebuildTest, EachFailureHasItsLine) {
    struct Case {
        RebuildEnd end;
        std::string log;
        std::string failure;
    };
    const std::string problem = "the file is big-endian";
    const std::vector<Case> cases = {
        {RebuildEnd::HeaderRefused, "Fatal error: the header of \"in.nif\" cannot be kept valid!\n",
         "in.nif: " + problem},
        {RebuildEnd::TooLarge, "Fatal error: rewriting \"in.nif\" would make it too large!\n",
         "in.nif: " + problem},
        {RebuildEnd::OutOfMemory, "Fatal error: not enough memory for file \"in.nif\"!\n",
         "in.nif: not enough memory"},
        {RebuildEnd::InvalidEntry, "Fatal error: Invalid texture offset in file \"in.nif\"!\n", ""},
        {RebuildEnd::Complete, "", ""},
        {RebuildEnd::SearchStopped, "", ""},
        {RebuildEnd::Stopped, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        const CLogRecorder log;
        // The same problem is passed for every end. Running out of memory replaces it with its own
        // words, and completed or stopped rebuilds ignore it.
        EXPECT_EQ(LogRebuildFailure("in.nif", {c.end, problem}).Text(), c.failure);
        EXPECT_EQ(log.Text(), c.log);
    }
}

} // namespace
