/*
 * Runs the rewriter and the texture check over real models, which the fixture finds once for each
 * test and holds sorted in m_models. Two tests rewrite every model, one with a rule that matches
 * nothing and one with its own unchanged texture table, and expect the same bytes back. The other
 * two compare the texture paths found with structural-paths.tsv, whose lines hold a model name, a
 * tab and a path. Output and copies go into a temporary folder, so the corpus is only read.
 */
#include "NifRewriter.h"
#include "TextureCheck.h"

#include "Corpus.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using fixture::CLogRecorder;
using fixture::CTempFolder;
using fixture::FirstDifference;

namespace {

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Real models from outside the project.
class CorpusTest : public testing::Test {
protected:
    // The skip stands before the listing, since directory_iterator throws on a folder that cannot
    // be opened.
    void SetUp() override {
        VARNHOLD_SKIP_WITHOUT_CORPUS();
        m_corpus = corpus::Folder();
        for (const auto& entry : std::filesystem::directory_iterator(m_corpus)) {
            if (entry.is_regular_file() && entry.path().extension() == ".nif") {
                m_models.push_back(entry.path().filename().string());
            }
        }
        // A directory is listed in no fixed order; sorting makes each run take the models in the
        // same order.
        std::sort(m_models.begin(), m_models.end());
        // Without a model the loops below would pass without checking anything. A fatal failure in
        // SetUp also keeps the test body from running.
        ASSERT_FALSE(m_models.empty()) << "no *.nif in " << m_corpus;
    }

    std::string Model(const std::string& name) const { return (m_corpus / name).string(); }

    std::filesystem::path m_corpus;
    std::vector<std::string> m_models;
    CTempFolder m_folder;
    CLogRecorder m_log;
};

TEST_F(CorpusTest, RewriteWithoutAMatchReproducesEveryModel) {
    // '<' is no path character, so no texture path can hold the pattern.
    const std::vector<ReplacementRule> rules = {{"<none>", "x", Anywhere}};
    // A new rewriter for each model, so no state of one file can carry over into the next.
    for (const std::string& name : m_models) {
        SCOPED_TRACE(name);
        CNifRewriter rewriter(nullptr);
        rewriter.SetReferencePause(std::chrono::milliseconds(0));
        ASSERT_EQ(rewriter.ProcessFile(Model(name), m_folder.File(name), rules, false), RunDone);
        const std::string source = ReadAll(Model(name));
        const std::string written = m_folder.Read(name);
        EXPECT_TRUE(written == source) << FirstDifference(source, written);
    }
    // The log is not cleared between models, so one line logged for any of them fails here.
    EXPECT_EQ(m_log.Text(), "");
}

TEST_F(CorpusTest, ListingThenReplacingReproducesEveryModel) {
    for (const std::string& name : m_models) {
        SCOPED_TRACE(name);
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        std::vector<TextureRef> table;
        // The table goes from ListTextures to ReplaceTextures untouched, so each path is replaced
        // by itself and the output must equal the source.
        ASSERT_EQ(rewriter.ListTextures(Model(name), table), RunDone);
        ASSERT_EQ(rewriter.ReplaceTextures(Model(name), m_folder.File(name), table), RunDone);
        const std::string source = ReadAll(Model(name));
        const std::string written = m_folder.Read(name);
        EXPECT_TRUE(written == source) << FirstDifference(source, written);
        EXPECT_EQ(m_log.Text(), "Reading file.\nSearching for textures.\nReading file.\n"
                                "Replacing textures.\nWriting output.\n");
    }
}

TEST_F(CorpusTest, ChairListsItsFivePathsInFileOrder) {
    std::vector<std::string> expected;
    std::ifstream paths(m_corpus / "structural-paths.tsv");
    ASSERT_TRUE(paths) << "structural-paths.tsv is missing from " << m_corpus;
    // The tab belongs to the prefix, so a longer model name that starts the same way does not
    // match.
    const std::string prefix = "oblivion_chair.nif\t";
    for (std::string line; std::getline(paths, line);) {
        if (line.starts_with(prefix)) {
            expected.push_back(line.substr(prefix.size()));
        }
    }
    ASSERT_EQ(expected.size(), 5u);

    CNifRewriter rewriter(nullptr);
    std::vector<TextureRef> table;
    ASSERT_EQ(rewriter.ListTextures(Model("oblivion_chair.nif"), table), RunDone);
    std::vector<std::string> listed;
    for (const TextureRef& entry : table) {
        listed.push_back(entry.path);
    }
    EXPECT_EQ(listed, expected);
}

// A path of structural-paths.tsv as its bytes: \xNN marks a control byte.
std::string Unescape(const std::string& text) {
    // For "a\x0Ab" the escape is found at i = 1: "0A" becomes byte 10, i moves to 4 and the loop's
    // own step to 5, the 'b'. A "\x" with fewer than two characters after it is copied as it
    // stands.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\\x") == 0 && i + 4 <= text.size()) {
            bytes.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            bytes.push_back(text[i]);
        }
    }
    return bytes;
}

class CPathRecorder : public ICheckObserver {
public:
    void OnModel(int32_t, int32_t, const CheckedModel& model,
                 const std::vector<CheckedTexture>& textures) override {
        for (const CheckedTexture& texture : textures) {
            paths[model.name].insert(texture.ref.path);
        }
    }
    std::map<std::string, std::set<std::string>> paths;
};

// The check sees every texture path a structural parser reads, those with '/' and control
// bytes too.
TEST_F(CorpusTest, TheCheckSeesEveryStructuralPath) {
    std::ifstream table(m_corpus / "structural-paths.tsv");
    ASSERT_TRUE(table) << "structural-paths.tsv is missing from " << m_corpus;
    std::vector<std::pair<std::string, std::string>> expected;
    std::string line;
    // The first line is read and dropped, so it is not held to the tab check below.
    std::getline(table, line);
    while (std::getline(table, line)) {
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        expected.emplace_back(line.substr(0, tab), Unescape(line.substr(tab + 1)));
    }
    ASSERT_FALSE(expected.empty());
    for (const std::string& model : m_models) {
        // Does nothing once the folder exists, so it can stay in the loop.
        std::filesystem::create_directories(m_folder.Path() / "meshes");
        std::filesystem::copy_file(Model(model), m_folder.Path() / "meshes" / model);
    }
    CPathRecorder recorder;
    CheckSummary summary;
    ASSERT_EQ(RunTextureCheck(m_folder.Path().string(), {2}, nullptr, &recorder, summary), RunDone);
    for (const auto& [model, path] : expected) {
        // Models are keyed by their path below the checked folder. For a model the check never
        // reported, operator[] adds an empty set, so the row fails with its message. Sets drop
        // duplicates: this proves that a path was seen, not how often.
        EXPECT_TRUE(recorder.paths["meshes/" + model].contains(path)) << model << ": " << path;
    }
}

} // namespace
