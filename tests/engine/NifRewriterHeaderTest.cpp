/*
 * Checks that a rewrite which changes path lengths keeps the tables in a model's header in step
 * with its contents, or else refuses and writes nothing. Scene() builds the same model twice, with
 * Unchanged as the input and with Through(rules) as the expected output, so whole files can be
 * compared byte for byte. The inputs go through the rule rebuild, as one buffer and as pieces, and
 * through listing and replacing, and the routes must agree. The last two tests do this with sample
 * models, using table checks or expected bytes spliced together from the listed offsets.
 */
#include "NifRewriter.h"

#include "Corpus.h"
#include "NifFixture.h"
#include "NifHeaderFixture.h"
#include "Rebuild.h"
#include "RuleRewrite.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using fixture::Bytes;
using fixture::CLogRecorder;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::FirstDifference;
using fixture::Le32;
using fixture::Load;
using fixture::Ref;
using niffixture::Inconsistency;
using niffixture::Model;

namespace {

using Change = std::function<std::string(const std::string&)>;

// Paths in the string table and in three of five blocks, two of them in one block.
Model Scene(Model model, const Change& change) {
    // Only the paths go through change; the other strings stay as they are. Counting from zero,
    // the string table holds one path, block 1 one and block 3 two, which is the order the listing
    // test expects. Blocks 0, 2 and 4 hold no path, so their sizes must not move.
    model.strings = {"Scene Root", change("textures\\sky.dds"), "Material"};
    model.blocks = {
        Filler(12), Filler(6) + Ref(change("textures\\rock.dds")) + Filler(4), Filler(9),
        Ref(change("textures\\a.dds")) + Filler(3) + Ref(change("textures\\b\\c.dds")), Filler(5)};
    return model;
}

std::string Unchanged(const std::string& path) {
    return path;
}

// The rules apply in turn, each to the result of the one before. The returned function keeps its
// own copy of them. It uses the same ApplyRule as the product, so these tests check the bytes
// around a path, not how a rule matches.
Change Through(const std::vector<ReplacementRule>& rules) {
    return [rules](const std::string& path) {
        std::string result = path;
        std::string applied;
        for (const ReplacementRule& rule : rules) {
            ApplyRule(applied, result, rule);
            result.swap(applied);
        }
        return result;
    };
}

// The rewrite sets outcome through a reference; bytes stays empty when it gives no output.
struct Rewritten {
    RunResult outcome = RunFailed;
    std::string bytes;
    std::string failure; // of the pieces: why the rebuild failed, as the run shows it
};

// The rule rebuild, as one buffer or as the pieces the product writes, taken in turn.
Rewritten Rebuild(const std::string& input, const std::vector<ReplacementRule>& rules,
                  bool asPieces, const std::string& path = "in.nif") {
    CByteBuffer in(4096);
    Load(in, input);
    Rewritten result;
    if (asPieces) {
        CRuleRewrite rewrite(nullptr);
        rewrite.SetReferencePause(std::chrono::milliseconds(0));
        CByteBuffer references(4096);
        std::vector<RewritePiece> pieces;
        if (rewrite.RewritePieces(in, references, pieces, rules, result.outcome)) {
            // The vectors only point at their bytes, so they are joined here, while in and
            // references still exist.
            for (const iovec& piece : PieceVectors(pieces, in, references)) {
                result.bytes.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
            }
        } else if (result.outcome == RunFailed) {
            const CLogRecorder log;
            result.failure = rewrite.LogRebuildFailure(path).Text();
        }
        return result;
    }
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    CByteBuffer out(4096);
    // A null result leaves bytes empty. This form gives no failure text, so failure stays empty
    // whatever the outcome.
    if (rewriter.RewriteBuffer(in, out, rules, result.outcome) != nullptr) {
        result.bytes = Bytes(out);
    }
    return result;
}

// Adds four bytes to a path under textures\, while kShorter takes away six and kSameLength keeps
// the length, so recorded sizes have to grow, shrink or stay.
const std::vector<ReplacementRule> kLonger = {{"textures\\", "textures\\new\\", Beginning}};
const std::vector<ReplacementRule> kShorter = {{"textures\\", "tx\\", Beginning}};
const std::vector<ReplacementRule> kSameLength = {{"rock", "sand", Anywhere}};

struct ModelCase {
    const char* name;
    Model model;
};

// Oblivion must stay last, as the listing test fetches it with Models().back(). Its version lies
// below kNifStringTableVersion, so the scene's string table path has no place in that file.
std::vector<ModelCase> Models() {
    Model oblivion;
    oblivion.version = niffixture::kOblivion;
    return {{"Fallout 3", Model{}},
            {"Skyrim", niffixture::Skyrim()},
            {"20.1 string table", niffixture::WithoutBlockSizes()},
            {"Oblivion", oblivion}};
}

// What every writer must give: the model written with the new paths, its tables true, and
// the longest-string field never lowered.
std::string Expected(const Model& model, const std::vector<ReplacementRule>& rules) {
    Model expected = Scene(model, Through(rules));
    // Starting from the input's 16 keeps the field from falling: kShorter leaves Scene Root and
    // tx\sky.dds as the longest with 10 bytes, and the field stays 16. kLonger makes
    // textures\new\sky.dds with 20 bytes and raises it to 20.
    size_t longest = 16; // "textures\sky.dds", as the input stores it
    for (const std::string& text : expected.strings) {
        longest = std::max(longest, text.size());
    }
    expected.maxStringLength = static_cast<uint32_t>(longest);
    return niffixture::File(expected);
}

TEST(NifRewriterHeaderTest, RuleRebuildKeepsTheTablesTrue) {
    for (const bool asPieces : {false, true}) {
        for (const ModelCase& c : Models()) {
            for (const auto* rules : {&kLonger, &kShorter, &kSameLength}) {
                SCOPED_TRACE(std::string(c.name) + (asPieces ? ", pieces" : ", buffer") +
                             ", rule to " + rules->front().replacement);
                const std::string input = niffixture::File(Scene(c.model, Unchanged));
                const Rewritten result = Rebuild(input, *rules, asPieces);
                ASSERT_EQ(result.outcome, RunChanged);
                const std::string expected = Expected(c.model, *rules);
                // EXPECT_TRUE with FirstDifference() keeps two whole binary files out of the
                // failure message.
                EXPECT_TRUE(result.bytes == expected) << FirstDifference(expected, result.bytes);
                // Below this version there are no tables for Inconsistency() to check, and the
                // byte comparison has to do alone.
                if (c.model.version >= kNifStringTableVersion) {
                    EXPECT_EQ(Inconsistency(result.bytes), "");
                }
            }
        }
    }
}

// Lists the paths, changes them in the table and hands the same table back with its offsets
// untouched. The result is held against Expected() like that of the rule rebuild, so both routes
// must write the same file.
TEST(NifRewriterHeaderTest, ReplaceKeepsTheTablesTrue) {
    CTempFolder folder;
    for (const ModelCase& c : Models()) {
        for (const auto* rules : {&kLonger, &kShorter}) {
            SCOPED_TRACE(std::string(c.name) + ", rule to " + rules->front().replacement);
            folder.Write("in.nif", niffixture::File(Scene(c.model, Unchanged)));
            CNifRewriter rewriter(nullptr);
            std::vector<TextureRef> table;
            ASSERT_EQ(rewriter.ListTextures(folder.File("in.nif"), table), RunDone);
            // The string table path is a fourth reference where the version has such a table;
            // otherwise only the three in the blocks remain.
            ASSERT_EQ(table.size(), c.model.version >= kNifStringTableVersion ? 4u : 3u);
            for (TextureRef& entry : table) {
                entry.path = Through(*rules)(entry.path);
            }
            ASSERT_EQ(
                rewriter.ReplaceTextures(folder.File("in.nif"), folder.File("out.nif"), table),
                RunDone);
            const std::string expected = Expected(c.model, *rules);
            const std::string written = folder.Read("out.nif");
            EXPECT_TRUE(written == expected) << FirstDifference(expected, written);
        }
    }
}

// A block can be named only if the header stores the block sizes. Without them the string table
// path is still known as kBlockHeader, but the other three become kBlockUnknown. Oblivion has no
// string table either, so its three paths are all unknown.
TEST(NifRewriterHeaderTest, ListingNamesTheBlockOfEachReference) {
    CTempFolder folder;
    const std::vector<std::pair<ModelCase, std::vector<int64_t>>> cases = {
        {{"Fallout 3", Model{}}, {kBlockHeader, 1, 3, 3}},
        {{"20.1 string table", niffixture::WithoutBlockSizes()},
         {kBlockHeader, kBlockUnknown, kBlockUnknown, kBlockUnknown}},
        {Models().back(), {kBlockUnknown, kBlockUnknown, kBlockUnknown}},
    };
    for (const auto& [c, blocks] : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("in.nif", niffixture::File(Scene(c.model, Unchanged)));
        CNifRewriter rewriter(nullptr);
        std::vector<TextureRef> table;
        ASSERT_EQ(rewriter.ListTextures(folder.File("in.nif"), table), RunDone);
        std::vector<int64_t> listed;
        for (const TextureRef& entry : table) {
            listed.push_back(entry.block);
        }
        EXPECT_EQ(listed, blocks);
    }
}

TEST(NifRewriterHeaderTest, StaleLongestStringIsRaisedOnlyWhenATableStringChanges) {
    Model model = Scene(Model{}, Unchanged);
    // The field claims 4 although textures\sky.dds has 16 bytes.
    model.maxStringLength = 4;
    const std::string input = niffixture::File(model);
    // This rule reaches only the path in block 1. The string table does not change, so the stale 4
    // must be left as found.
    const Rewritten blockOnly = Rebuild(input, {{"rock", "boulder", Anywhere}}, false);
    Model expected = Scene(Model{}, [](const std::string& path) {
        return path == "textures\\rock.dds" ? std::string("textures\\boulder.dds") : path;
    });
    expected.maxStringLength = 4;
    EXPECT_EQ(blockOnly.bytes, niffixture::File(expected));

    // The path with sky is in the string table, so the field must now be true again.
    // textures\s.dds has 9 + 5 = 14 bytes and is the longest string, ahead of Scene Root with 10.
    const Rewritten table = Rebuild(input, {{"sky", "s", Anywhere}}, false);
    ASSERT_EQ(table.outcome, RunChanged);
    EXPECT_EQ(Inconsistency(table.bytes), "");
    EXPECT_EQ(niffixture::ReadHeader(table.bytes).header.MaxStringLength(),
              14u); // "textures\s.dds"
}

struct RefusalCase {
    const char* name;
    std::string input;
    std::string problem; // after the path
};

// Each input still holds a path that kLonger would lengthen, but its header cannot be brought in
// line with the change. The problem texts begin with path, so the caller has to pass the name it
// rewrites under.
std::vector<RefusalCase> Refusals(const std::string& path) {
    Model straddling;
    // The path begins in block 0 and ends in block 1.
    straddling.blocks = {Filler(6) + Le32(17) + "textures\\r", "ock.dds" + Filler(4)};
    // The offset is that of the length field, after the header and six filler bytes, not that of
    // the text. The length 17 covers ten characters in block 0 and seven in block 1, so no single
    // block size could take up the change.
    const uint32_t straddlingOffset =
        static_cast<uint32_t>(niffixture::Header(straddling).size()) + 6;
    Model bigEndian = Scene(Model{}, Unchanged);
    bigEndian.endian = 0;
    Model mismatch = Scene(Model{}, Unchanged);
    mismatch.fieldVersion = 0x14020005;
    // The cut below keeps textures\sky.dds, so the shortened file still has a path to lengthen.
    const std::string file = niffixture::File(Scene(Model{}, Unchanged));
    // Cut off after the length field of the string that follows the one with a path.
    const std::string truncatedHeader = file.substr(0, file.find("Material"));
    return {
        {"straddling two blocks", niffixture::File(straddling),
         path + ": the texture path at offset " + std::to_string(straddlingOffset) +
             " does not lie wholly inside one block or the header's string table"},
        {"big-endian", niffixture::File(bigEndian), path + ": the file is big-endian"},
        {"damaged", niffixture::File(mismatch),
         path + ": the version field does not match the header line"},
        {"truncated header", truncatedHeader, path + ": the header ends before its tables"},
        {"truncated blocks", file.substr(0, file.size() - 6),
         path + ": the block sizes reach past the end of the file"},
    };
}

TEST(NifRewriterHeaderTest, LengthChangesThatCannotBeKeptValidAreRefused) {
    CTempFolder folder;
    const std::string source = folder.File("in.nif");
    for (const RefusalCase& c : Refusals(source)) {
        SCOPED_TRACE(c.name);
        folder.Write("in.nif", c.input);
        for (const bool asPieces : {false, true}) {
            const Rewritten rebuilt = Rebuild(c.input, kLonger, asPieces, source);
            EXPECT_EQ(rebuilt.outcome, RunFailed);
            EXPECT_EQ(rebuilt.bytes, "");
            EXPECT_EQ(rebuilt.failure, asPieces ? c.problem : "");
        }
        {
            CLogRecorder log;
            CNifRewriter rewriter(nullptr);
            rewriter.SetReferencePause(std::chrono::milliseconds(0));
            Failure failure;
            EXPECT_EQ(
                rewriter.ProcessFile(source, folder.File("out.nif"), kLonger, false, &failure),
                RunFailed);
            EXPECT_EQ(log.Text(),
                      "Fatal error: the header of \"" + source + "\" cannot be kept valid!\n");
            EXPECT_EQ(failure.Text(), c.problem);
            EXPECT_FALSE(folder.Exists("out.nif"));
        }
        {
            CLogRecorder log;
            CNifRewriter rewriter(nullptr);
            std::vector<TextureRef> table;
            ASSERT_EQ(rewriter.ListTextures(source, table), RunDone);
            ASSERT_FALSE(table.empty());
            // One more byte in a single path is enough to require a table change. Listing succeeds
            // even on these files; only writing a new length is refused.
            table.front().path += "x";
            Failure failure;
            EXPECT_EQ(rewriter.ReplaceTextures(source, folder.File("out.nif"), table, &failure),
                      RunFailed);
            // The first two lines come from ListTextures, as the recorder was already running
            // then.
            EXPECT_EQ(log.Text(), "Reading file.\nSearching for textures.\nReading file.\n"
                                  "Replacing textures.\nFatal error: the header of \"" +
                                      source + "\" cannot be kept valid!\n");
            EXPECT_EQ(failure.Text(), c.problem);
            EXPECT_FALSE(folder.Exists("out.nif"));
        }
        // A rewrite that keeps every length invalidates nothing.
        std::string expected = c.input;
        for (size_t at = 0; (at = expected.find("textures\\", at)) != std::string::npos;) {
            expected.replace(at, 9, "TEXTURES\\");
        }
        // Nine bytes replace nine, so no size or offset moves, and even the big-endian, damaged
        // and truncated inputs are rewritten.
        for (const bool asPieces : {false, true}) {
            const Rewritten same =
                Rebuild(c.input, {{"textures\\", "TEXTURES\\", Beginning}}, asPieces);
            EXPECT_EQ(same.outcome, RunChanged);
            EXPECT_EQ(same.failure, "");
            EXPECT_EQ(same.bytes, expected);
        }
    }
}

// The models of the sample folder: 20.1 and 20.2 ones keep their tables true, older ones come
// out exactly as the plain rewrite gives them.
class NifRewriterHeaderCorpusTest : public testing::Test {
protected:
    void SetUp() override { VARNHOLD_SKIP_WITHOUT_CORPUS(); }

    static std::string Read(const std::string& name) {
        std::ifstream in(corpus::Folder() / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(NifRewriterHeaderCorpusTest, NewerModelsKeepTheirTablesTrue) {
    CTempFolder folder;
    for (const char* name :
         {"test_check_tangentspace2.nif", "test_check_tangentspace4.nif", "test_dump_tex.nif"}) {
        // test_dump_tex.nif stores a stale longest-string field (4, for 12): raised, too.
        const std::string input = Read(name);
        for (const auto* rules : {&kLonger, &kShorter}) {
            // An empty search text matches at the start of any path, so the replacement becomes a
            // prefix and the samples' own folder names do not matter. Both rules lengthen here,
            // kLonger by 13 bytes and kShorter by 3.
            const std::vector<ReplacementRule> anyPath = {
                {"", rules->front().replacement, Beginning}};
            for (const bool asPieces : {false, true}) {
                SCOPED_TRACE(std::string(name) + (asPieces ? ", pieces" : ", buffer") +
                             ", prefix " + rules->front().replacement);
                const Rewritten result = Rebuild(input, anyPath, asPieces);
                ASSERT_EQ(result.outcome, RunChanged);
                EXPECT_EQ(Inconsistency(result.bytes), "");
            }
            SCOPED_TRACE(std::string(name) + ", replace");
            folder.Write("in.nif", input);
            CNifRewriter rewriter(nullptr);
            std::vector<TextureRef> table;
            ASSERT_EQ(rewriter.ListTextures(folder.File("in.nif"), table), RunDone);
            for (TextureRef& entry : table) {
                // Puts the same prefix in front by way of the table, so this route faces the same
                // length changes as the rebuilds above.
                entry.path = rules->front().replacement + entry.path;
            }
            ASSERT_EQ(
                rewriter.ReplaceTextures(folder.File("in.nif"), folder.File("out.nif"), table),
                RunDone);
            EXPECT_EQ(Inconsistency(folder.Read("out.nif")), "");
        }
    }
    // The one path of this Fallout 3 model lies in block 3, 36 bytes long.
    const Rewritten rebuilt = Rebuild(Read("test_check_tangentspace2.nif"),
                                      {{"test", "textures\\test", Beginning}}, false);
    const niffixture::ReadHeader read(rebuilt.bytes);
    ASSERT_EQ(read.header.BlockCount(), 6u);
    EXPECT_EQ(read.header.BlockSize(3), 45u);
}

// Takes only models whose header reports no tables. Their rewrite has nothing to adjust beyond the
// length in front of each path, so the expected file can be put together from the listing alone.
TEST_F(NifRewriterHeaderCorpusTest, OlderModelsComeOutAsThePlainRewrite) {
    size_t older = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus::Folder())) {
        if (entry.path().extension() != ".nif") {
            continue;
        }
        const std::string name = entry.path().filename().string();
        const std::string input = Read(name);
        if (CNifHeader::Read(niffixture::Span(input)).GetState() != CNifHeader::State::NoTables) {
            continue;
        }
        ++older;
        SCOPED_TRACE(name);
        CTempFolder folder;
        folder.Write("in.nif", input);
        CNifRewriter rewriter(nullptr);
        std::vector<TextureRef> table;
        ASSERT_EQ(rewriter.ListTextures(folder.File("in.nif"), table), RunDone);
        // Each listed path with "new\" in front, every other byte as it was.
        std::string expected;
        size_t copied = 0;
        for (const TextureRef& ref : table) {
            // Copies what lies between the previous reference and this one's length field, then
            // adds the new reference. A 17-byte path at offset 6 makes copying resume at 6 + 4 +
            // 17 = 27. This relies on a table in ascending order of offset.
            expected += input.substr(copied, ref.offset - copied) + Ref("new\\" + ref.path);
            copied = ref.offset + 4 + ref.path.size();
        }
        expected += input.substr(copied);
        for (const bool asPieces : {false, true}) {
            const Rewritten result = Rebuild(input, {{"", "new\\", Beginning}}, asPieces);
            // A model without paths ends with RunDone instead of RunChanged, yet still gives back
            // its full bytes, equal to the input.
            ASSERT_EQ(result.outcome, table.empty() ? RunDone : RunChanged);
            EXPECT_TRUE(result.bytes == expected) << FirstDifference(expected, result.bytes);
        }
    }
    // Guards against a filter that lets nothing through, with which the loop would pass without
    // having checked a model.
    EXPECT_GT(older, 30u);
}

} // namespace
