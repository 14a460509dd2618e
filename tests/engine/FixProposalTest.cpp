/*
 * Checks which stored texture is proposed for a path that a model names, and under which rule.
 * Each case builds a small index in memory, asks for one proposal and compares the path, the
 * rule's name and the candidates with what it expects. The tables cover paths with one answer,
 * paths with several or none, and stored names that may not be proposed.
 */
#include "FixProposal.h"

#include "BsaArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct Texture {
    std::string name;
    bool loaded = true;
};

// An index held in memory, looked up by whole name and by file name.
class CMemoryIndex final : public ITextureIndex {
public:
    // Both tables hold positions in m_textures, which stay valid because the vector never changes
    // after this. Names that GameName makes equal share one entry, in the order given, so a
    // visitor meets the earlier one first.
    explicit CMemoryIndex(std::vector<Texture> textures) : m_textures(std::move(textures)) {
        for (size_t i = 0; i < m_textures.size(); ++i) {
            const std::string game = GameName(m_textures[i].name);
            m_byName[game].push_back(i);
            // Without a backslash rfind gives npos, and npos + 1 wraps to 0, so the whole name is
            // the key.
            m_byFileName[game.substr(game.rfind('\\') + 1)].push_back(i);
        }
    }

    void VisitName(std::string_view name, const IndexedTextureVisit& visit) const override {
        Visit(m_byName, name, visit);
    }
    void VisitFileName(std::string_view fileName, const IndexedTextureVisit& visit) const override {
        Visit(m_byFileName, fileName, visit);
    }

private:
    using Table = std::unordered_map<std::string, std::vector<size_t>>;
    // The key must already be in the form GameName gives, as the lookup is exact. The visitor gets
    // the name as it was stored, and is not called when nothing matches.
    void Visit(const Table& table, std::string_view key, const IndexedTextureVisit& visit) const {
        if (const auto found = table.find(std::string(key)); found != table.end()) {
            for (const size_t i : found->second) {
                visit({m_textures[i].name, m_textures[i].loaded});
            }
        }
    }

    std::vector<Texture> m_textures;
    Table m_byName;
    Table m_byFileName;
};

struct Case {
    const char* name;
    std::string path;
    std::vector<Texture> textures;
    std::string expected; // the proposed path
    std::string why;
    // The defaults fit a case with a single fix or none: candidates are listed and counted only
    // when the answer is ambiguous.
    std::vector<std::string> candidates = {};
    size_t candidateCount = 0;
};

void Expect(const Case& c) {
    SCOPED_TRACE(c.name);
    // The index is a temporary that ends with this statement, so the proposal checked below must
    // not point into it.
    const FixProposal proposal = ProposeFix(c.path, CMemoryIndex(c.textures));
    EXPECT_EQ(proposal.path, c.expected);
    EXPECT_EQ(std::string(proposal.why), c.why);
    EXPECT_EQ(proposal.candidates, c.candidates);
    EXPECT_EQ(proposal.candidateCount, c.candidateCount);
}

TEST(FixProposalTest, EachRuleProposesTheOneTextureItFinds) {
    // Where several textures could fit, the case shows what decides. For
    // textures\old\clutter\x.dds, the one in textures\clutter shares the folder clutter and beats
    // textures\other, which shares none. For x\a.jpg the prefix, twin and moved rules could each
    // find a texture, and prefix comes first.
    const std::vector<Case> cases = {
        {"prefix, spelled as the loose file is stored",
         "clutter\\rake.dds",
         {{"textures/Clutter/Rake.dds"}, {"textures\\clutter\\rake.dds"}},
         "textures\\Clutter\\Rake.dds",
         "prefix"},
        {"junk: the folders up to Data",
         "C:\\Games\\Oblivion\\Data\\Textures\\Armor\\x.dds",
         {{"textures\\armor\\X.dds"}},
         "textures\\armor\\X.dds",
         "junk"},
        {"junk: a separator in front",
         "\\textures\\x.dds",
         {{"textures\\x.dds"}},
         "textures\\x.dds",
         "junk"},
        {"junk: textures twice after data",
         "data\\textures\\textures\\x.dds",
         {{"textures\\x.dds"}},
         "textures\\x.dds",
         "junk"},
        {"junk: textures twice alone",
         "Textures\\textures\\x.dds",
         {{"textures\\x.dds"}},
         "textures\\x.dds",
         "junk"},
        {"junk: a data folder inside textures stays",
         "C:/Data/textures/armor/data/x.dds",
         {{"textures\\armor\\data\\x.dds"}},
         "textures\\armor\\data\\x.dds",
         "junk"},
        {"slashes: doubled separators",
         "textures//armor/\\x.dds",
         {{"Textures\\Armor\\x.dds"}},
         "Textures\\Armor\\x.dds",
         "slashes"},
        {"slashes: a path that exists only with '/'",
         "path/test1.dds",
         {{"path\\test1.dds"}},
         "path\\test1.dds",
         "slashes"},
        {"twin", "textures\\x.TGA", {{"textures\\x.dds"}}, "textures\\x.dds", "twin"},
        {"moved: the most trailing folders shared",
         "textures\\old\\clutter\\x.dds",
         {{"textures\\other\\x.dds"}, {"textures\\clutter\\x.dds"}, {"TEXTURES\\CLUTTER\\X.DDS"}},
         "textures\\clutter\\x.dds",
         "moved"},
        {"moved: \"mydata\\\" is no Data folder", "mydata\\x.dds", {{"x.dds"}}, "x.dds", "moved"},
        {"the earlier rule wins",
         "x\\a.jpg",
         {{"textures\\x\\a.jpg"}, {"x\\a.dds"}, {"textures\\y\\a.jpg"}},
         "textures\\x\\a.jpg",
         "prefix"},
        {"a texture the game does not load counts nowhere",
         "x.dds",
         {{"textures\\x.dds", false}, {"textures\\new\\x.dds"}},
         "textures\\new\\x.dds",
         "moved"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

TEST(FixProposalTest, SeveralCandidatesOrNoneGiveNoFix) {
    std::vector<Texture> twelve;
    std::vector<std::string> listed;
    // The folders run from a to l. Only the first kMaxListedCandidates names are expected in the
    // list, while the expected count stays 12.
    for (char folder = 'a'; folder < 'a' + 12; ++folder) {
        twelve.push_back({std::string("textures\\") + folder + "\\x.dds"});
        if (listed.size() < kMaxListedCandidates) {
            listed.push_back(twelve.back().name);
        }
    }
    // Candidates are expected in sorted order, not in the order stored: b comes before c in the
    // first case. In the junk case, cutting after the first Data gives textures\armor\data\x.dds
    // and cutting after the last gives x.dds; both exist, so neither is chosen.
    const std::vector<Case> cases = {
        {"two folders, as far from the path",
         "a\\x.dds",
         {{"textures\\c\\x.dds"}, {"textures\\b\\x.dds"}},
         "",
         "ambiguous",
         {"textures\\b\\x.dds", "textures\\c\\x.dds"},
         2},
        {"both cuts of a junk path",
         "C:\\Data\\textures\\armor\\data\\x.dds",
         {{"x.dds"}, {"textures\\armor\\data\\x.dds"}},
         "",
         "ambiguous",
         {"textures\\armor\\data\\x.dds", "x.dds"},
         2},
        {"ten listed of twelve", "x.dds", twelve, "", "ambiguous", listed, 12},
        {"nothing fits", "textures\\x.dds", {{"textures\\y.dds"}}, "", "none"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

// A candidate with a byte that is no path character would end every later scan of the model
// there, and one above 2048 bytes could not be read back: neither is a candidate.
TEST(FixProposalTest, AStoredNameThatCouldNotBeWrittenIsNoCandidate) {
    const std::string longPath = std::string(2040, 'a') + ".dds";
    // In the question mark case both folders are equally far from the path, so the result would be
    // ambiguous if the name with the question mark still counted.
    const std::vector<Case> cases = {
        {"a byte from 0x80 up", "\xE9vil.dds", {{"textures\\\xE9vil.dds"}}, "", "none"},
        {"a carriage return", "evil\rname.dds", {{"textures\\evil\rname.dds"}}, "", "none"},
        {"a question mark leaves the other folder",
         "a\\x.dds",
         {{"textures\\b?\\x.dds"}, {"textures\\c\\x.dds"}},
         "textures\\c\\x.dds",
         "moved"},
        {"longer than 2048 bytes", longPath, {{"textures\\" + longPath}}, "", "none"},
    };
    for (const Case& c : cases) {
        Expect(c);
    }
}

} // namespace
