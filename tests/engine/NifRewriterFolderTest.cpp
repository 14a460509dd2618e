/*
 * Runs CNifRewriter::ProcessFolder over small folders of made-up models and compares log text,
 * progress reports and written bytes with exact expected values. The fixture gives each test a src
 * folder with three models and an empty dst, and Run() drives one folder run with a scripted
 * progress object that can ask for a stop. Other tests call the rewriter directly to cover missing
 * input, equal source and destination folders, and links. Log and folders last for the whole test,
 * so loops that write output clear the log and recreate dst before each run.
 */
#include "NifRewriter.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <sys/stat.h>
#include <vector>

using fixture::CLogRecorder;
using fixture::CScriptedProgress;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::Fraction;
using fixture::ProgressReport;
using fixture::Ref;

namespace {

// Three models; the rule changes every path of the first and the third and none of the second.
const std::string kFirst =
    Filler(6) + Ref("textures\\rock.dds") + Filler(5) + Ref("textures\\tree.tga") + Filler(3);
// This path lies outside textures\, so the rule finds nothing to change, yet the file still holds
// a reference: a run reports a position for it and then skips or copies the file.
const std::string kSecond = Filler(4) + Ref("meshes\\other.dds") + Filler(2);
const std::string kThird = Filler(10) + Ref("textures\\sky.png") + Filler(7);
const std::string kFirstRebuilt =
    Filler(6) + Ref("tex\\rock.dds") + Filler(5) + Ref("tex\\tree.tga") + Filler(3);
const std::string kThirdRebuilt = Filler(10) + Ref("tex\\sky.png") + Filler(7);
// The new prefix is five bytes shorter, so a rebuilt reference needs a new length as well: 17
// becomes 12 for textures\rock.dds.
const std::vector<ReplacementRule> kRules = {{"textures\\", "tex\\", Beginning}};
// The line a completed run ends with.
const std::string kCompleted = "Operation completed successfully.\n";

class NifRewriterFolderTest : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on half a
        // folder tree.
        ASSERT_EQ(::mkdir(Source().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(Destination().c_str(), 0755), 0);
        m_folder.Write("src/a.nif", kFirst);
        m_folder.Write("src/b.nif", kSecond);
        m_folder.Write("src/c.nif", kThird);
    }

    std::string Source() const { return m_folder.File("src"); }
    std::string Destination() const { return m_folder.File("dst"); }
    // Returns the names in the order of the list below, not of the directory, so the result
    // compares directly with a vector. Only the listed names are looked up.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const std::string name : {"a.nif", "b.nif", "c.nif", "rocks.nif", "z.nif"}) {
            if (m_folder.Exists("dst/" + name)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // onlyModified decides about a model that no rule changes: true skips it, false copies it to
    // dst. The zero pause keeps the run from waiting at its references.
    RunResult Run(CScriptedProgress& progress, bool onlyModified) {
        CNifRewriter rewriter(&progress);
        rewriter.SetReferencePause(std::chrono::milliseconds(0));
        return rewriter.ProcessFolder(Source(), Destination(), kRules, onlyModified);
    }

    CTempFolder m_folder;
    CLogRecorder m_log;
};

// Only b.nif depends on the mode: it is logged as skipped and absent from dst in the first case,
// logged as copied and identical to its source in the second. The two changed models come out the
// same either way.
TEST_F(NifRewriterFolderTest, LogsEveryFileWithItsOutcome) {
    const std::string changes = "a.nif\n"
                                "  textures\\rock.dds => tex\\rock.dds\n"
                                "  textures\\tree.tga => tex\\tree.tga\n";
    const std::string third = "c.nif\n"
                              "  textures\\sky.png => tex\\sky.png\n";
    struct Case {
        bool onlyModified;
        std::string log;
        std::vector<std::string> written;
    };
    const std::vector<Case> cases = {
        {true, changes + "b.nif skipped.\n" + third, {"a.nif", "c.nif"}},
        {false, changes + "b.nif copied.\n" + third, {"a.nif", "b.nif", "c.nif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onlyModified ? "only modified" : "all");
        // Without a fresh dst, a file left by the first case could pass for one written by the
        // second.
        std::filesystem::remove_all(Destination());
        ASSERT_EQ(::mkdir(Destination().c_str(), 0755), 0);
        m_log.Clear();
        CScriptedProgress progress;
        EXPECT_EQ(Run(progress, c.onlyModified), RunChanged);
        EXPECT_EQ(m_log.Text(), c.log + kCompleted);
        EXPECT_EQ(m_log.TextureText(), "  textures\\rock.dds => tex\\rock.dds\n"
                                       "  textures\\tree.tga => tex\\tree.tga\n"
                                       "  textures\\sky.png => tex\\sky.png\n");
        EXPECT_EQ(Written(), c.written);
        EXPECT_EQ(m_folder.Read("dst/a.nif"), kFirstRebuilt);
        EXPECT_EQ(m_folder.Read("dst/c.nif"), kThirdRebuilt);
        if (!c.onlyModified) {
            EXPECT_EQ(m_folder.Read("dst/b.nif"), kSecond);
        }
    }
}

// The counter is the zero-based file in work, the fraction the position right after a reference.
// In a.nif the first path ends at 6 + 4 + 17 = 27 and the second at 27 + 5 + 4 + 17 = 53, of 56
// bytes; b.nif gives 4 + 4 + 16 = 24 of 26 and c.nif 10 + 4 + 16 = 30 of 37. Each file closes with
// 1.0 and then a 0.0 that still carries its own counter; one extra 0.0 opens the run.
TEST_F(NifRewriterFolderTest, ReportsFileCountersAndPositions) {
    CScriptedProgress progress;
    ASSERT_EQ(Run(progress, false), RunChanged);
    const uint64_t a = kFirst.size();
    const uint64_t b = kSecond.size();
    const uint64_t c = kThird.size();
    EXPECT_EQ(progress.Reports(), (std::vector<ProgressReport>{{0, 3, 0.0f},
                                                               {0, 3, Fraction(27, a)},
                                                               {0, 3, Fraction(53, a)},
                                                               {0, 3, 1.0f},
                                                               {0, 3, 0.0f},
                                                               {1, 3, Fraction(24, b)},
                                                               {1, 3, 1.0f},
                                                               {1, 3, 0.0f},
                                                               {2, 3, Fraction(30, c)},
                                                               {2, 3, 1.0f},
                                                               {2, 3, 0.0f}}));
}

TEST_F(NifRewriterFolderTest, StopEndsTheRunAndKeepsFinishedFiles) {
    struct Case {
        const char* name;
        size_t stopAt;
        std::string log;
        std::vector<std::string> written;
    };
    // The log names exactly the files written: nothing of the file in work when the stop came.
    const std::string first = "a.nif\n"
                              "  textures\\rock.dds => tex\\rock.dds\n"
                              "  textures\\tree.tga => tex\\tree.tga\n";
    const std::vector<Case> cases = {
        {"before the first file", 1, "", {}},
        {"inside the first file", 2, "", {}},
        {"at the end of the first file", 4, "", {}},
        {"between the first and the second file", 5, first, {"a.nif"}},
        {"inside the second file", 6, first, {"a.nif"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Destination());
        ASSERT_EQ(::mkdir(Destination().c_str(), 0755), 0);
        m_log.Clear();
        CScriptedProgress progress(c.stopAt);
        EXPECT_EQ(Run(progress, false), RunCancelled);
        // The run makes no further report once it has been told to stop.
        EXPECT_EQ(progress.Reports().size(), c.stopAt);
        EXPECT_EQ(m_log.Text(), c.log + "\nAborted.\n");
        EXPECT_EQ(Written(), c.written);
    }
}

// A bad entry ends the whole run with RunFailed instead of being passed over, and what was written
// before it stays in dst. A folder named like a model counts as input, so it fails in the same way
// as the empty file.
TEST_F(NifRewriterFolderTest, UnreadableEntryEndsTheRunAfterItsName) {
    // Leaves a.nif and b.nif ahead of the bad entry and z.nif behind it; z.nif would show up in
    // the log and in dst if the run went on.
    std::filesystem::remove(Source() + "/c.nif");
    m_folder.Write("src/z.nif", kThird);
    struct Case {
        const char* name;
        bool folder; // a sub-folder named like a model, else an empty file
    };
    // Both names sort between b.nif and z.nif, so z.nif is never reached.
    const std::vector<Case> cases = {{"rocks.nif", true}, {"empty.nif", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string entry = Source() + "/" + c.name;
        if (c.folder) {
            ASSERT_EQ(::mkdir(entry.c_str(), 0755), 0);
        } else {
            m_folder.Write(std::string("src/") + c.name, "");
        }
        std::filesystem::remove_all(Destination());
        ASSERT_EQ(::mkdir(Destination().c_str(), 0755), 0);
        m_log.Clear();
        CScriptedProgress progress;
        EXPECT_EQ(Run(progress, true), RunFailed);
        // The entry's name stands in the log without a line break, so the error text follows it on
        // the same line.
        EXPECT_EQ(m_log.Text(), "a.nif\n"
                                "  textures\\rock.dds => tex\\rock.dds\n"
                                "  textures\\tree.tga => tex\\tree.tga\n"
                                "b.nif skipped.\n" +
                                    std::string(c.name) + "Fatal error: Faild to read file \"" +
                                    entry + "\"!\n");
        EXPECT_EQ(Written(), std::vector<std::string>{"a.nif"});
        // Removes the bad entry so that the next case has only its own; remove_all copes with both
        // the folder and the file.
        std::filesystem::remove_all(entry);
    }
}

// Covers a folder with only a text file, a path that does not exist and an empty folder. They
// share one outcome and one log line, and no progress is reported, whereas a run with models opens
// with a report at 0.0.
TEST_F(NifRewriterFolderTest, NoInputFilesFails) {
    CTempFolder other;
    other.Write("readme.txt", "not a model");
    for (const std::string& folder :
         {other.Path().string(), other.File("missing"), Destination()}) {
        SCOPED_TRACE(folder);
        m_log.Clear();
        CScriptedProgress progress;
        CNifRewriter rewriter(&progress);
        EXPECT_EQ(rewriter.ProcessFolder(folder, Destination(), kRules, false), RunFailed);
        EXPECT_EQ(m_log.Text(), "No input files found.\n");
        EXPECT_TRUE(progress.Reports().empty());
    }
}

TEST_F(NifRewriterFolderTest, SameFolderRewritesEachFileInPlaceOnce) {
    // A second pass over a file would add another "x\" in front.
    const std::vector<ReplacementRule> rules = {{"textures\\", "x\\textures\\", Beginning}};
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    // Each output replaces the input it came from. b.nif has no match, so it is logged as copied
    // and keeps its bytes.
    EXPECT_EQ(rewriter.ProcessFolder(Source(), Source(), rules, false), RunChanged);
    EXPECT_EQ(m_folder.Read("src/a.nif"), Filler(6) + Ref("x\\textures\\rock.dds") + Filler(5) +
                                              Ref("x\\textures\\tree.tga") + Filler(3));
    EXPECT_EQ(m_folder.Read("src/b.nif"), kSecond);
    EXPECT_EQ(m_folder.Read("src/c.nif"), Filler(10) + Ref("x\\textures\\sky.png") + Filler(7));
    EXPECT_EQ(m_log.Text(), "a.nif\n"
                            "  textures\\rock.dds => x\\textures\\rock.dds\n"
                            "  textures\\tree.tga => x\\textures\\tree.tga\n"
                            "b.nif copied.\n"
                            "c.nif\n"
                            "  textures\\sky.png => x\\textures\\sky.png\n" +
                                kCompleted);
    // The folder is both read and written, so an extra name here would be something the run left
    // behind.
    EXPECT_EQ(m_folder.Names("src"), (std::vector<std::string>{"a.nif", "b.nif", "c.nif"}));
}

} // namespace

namespace {

// A name that leads to a file the run has written already is passed over: its rules would
// apply twice (a link to a file rewritten in place), or its output would overwrite another
// name's (a destination that is a link).
TEST_F(NifRewriterFolderTest, EachFileIsRewrittenAtMostOnce) {
    // The result still begins with textures\, so the rule would match again: a second pass would
    // turn textures\Xrock.dds into textures\XXrock.dds and show in the bytes.
    const std::vector<ReplacementRule> growing = {{"textures\\", "textures\\X", Beginning}};
    const std::string firstOnce =
        Filler(6) + Ref("textures\\Xrock.dds") + Filler(5) + Ref("textures\\Xtree.tga") + Filler(3);
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and get the folder as an
        // argument. A failed ASSERT inside one leaves only that lambda, not the test.
        void (*prepare)(const CTempFolder& folder);
        bool inPlace;
        std::string log;
    };
    const std::string first = "a.nif\n"
                              "  textures\\rock.dds => textures\\Xrock.dds\n"
                              "  textures\\tree.tga => textures\\Xtree.tga\n";
    const std::vector<Case> cases = {
        {"in place, b.nif a link to a.nif",
         [](const CTempFolder& folder) {
             std::filesystem::remove(folder.File("src/b.nif"));
             // The target is relative and so resolves inside src. a.nif comes first and is
             // rewritten in place; b.nif then leads to the finished file.
             ASSERT_EQ(::symlink("a.nif", folder.File("src/b.nif").c_str()), 0);
         },
         true,
         first + "b.nif skipped: already written by this run.\n" + "c.nif\n" +
             "  textures\\sky.png => textures\\Xsky.png\n"},
        {"into another folder, dst/b.nif a link to dst/a.nif",
         [](const CTempFolder& folder) {
             // dst is still empty, so the link points to nothing until the run has written a.nif.
             // Output for b.nif sent through it would put the bytes of kSecond over that file.
             ASSERT_EQ(::symlink("a.nif", folder.File("dst/b.nif").c_str()), 0);
         },
         false,
         first + "b.nif skipped: already written by this run.\n" + "c.nif\n" +
             "  textures\\sky.png => textures\\Xsky.png\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Destination());
        ASSERT_EQ(::mkdir(Destination().c_str(), 0755), 0);
        // After the first case src/b.nif is a link to a.nif. It has to go first, or writing
        // kSecond through it would land in a.nif. The sources are then written anew because that
        // case rewrote them in place.
        std::filesystem::remove(m_folder.File("src/b.nif"));
        m_folder.Write("src/a.nif", kFirst);
        m_folder.Write("src/b.nif", kSecond);
        m_folder.Write("src/c.nif", kThird);
        c.prepare(m_folder);
        m_log.Clear();
        CNifRewriter rewriter(nullptr);
        rewriter.SetReferencePause(std::chrono::milliseconds(0));
        const std::string target = c.inPlace ? Source() : Destination();
        EXPECT_EQ(rewriter.ProcessFolder(Source(), target, growing, false), RunChanged);
        EXPECT_EQ(m_log.Text(), c.log + kCompleted);
        const std::string folder = c.inPlace ? "src/" : "dst/";
        EXPECT_EQ(m_folder.Read(folder + "a.nif"), firstOnce);
        EXPECT_EQ(m_folder.Read(folder + "b.nif"), firstOnce);
    }
}

// Two names of one file in the source, written into another folder, are two outputs.
TEST_F(NifRewriterFolderTest, HardLinkedSourcesAreBothWritten) {
    std::filesystem::remove(m_folder.File("src/b.nif"));
    // Both names lead to one inode, so a check on the identity of the input alone would drop
    // b.nif. The outputs are separate files in dst, and both must hold the rebuilt model.
    ASSERT_EQ(::link(m_folder.File("src/a.nif").c_str(), m_folder.File("src/b.nif").c_str()), 0);
    CNifRewriter rewriter(nullptr);
    rewriter.SetReferencePause(std::chrono::milliseconds(0));
    EXPECT_EQ(rewriter.ProcessFolder(Source(), Destination(), kRules, false), RunChanged);
    EXPECT_EQ(m_folder.Read("dst/a.nif"), kFirstRebuilt);
    EXPECT_EQ(m_folder.Read("dst/b.nif"), kFirstRebuilt);
}

} // namespace
