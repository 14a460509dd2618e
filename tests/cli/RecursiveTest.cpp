#include "BatchCommand.h"
#include "CliFixture.h"
#include "Unprivileged.h"

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

using fixture::Filler;
using fixture::Ref;

namespace {

class RecursiveTest : public clifixture::CliTest {
protected:
    // A model with one reference whose path names the file, so that each output shows which
    // input it came from.
    static std::string Model(const std::string& name) {
        return "NIF" + Ref("textures\\" + name + ".dds") + Filler(3);
    }
    // The path goes through Ref again instead of being replaced inside Model's bytes, so whatever
    // Ref adds around a path fits the shorter text.
    static std::string Rewritten(const std::string& name) {
        return "NIF" + Ref("tex\\" + name + ".dds") + Filler(3);
    }
    // The block printed for one changed file. The name is the one inside the model, which differs
    // from the file's own when the input is a link: Line("meshes/b.nif", "b") gives
    // "meshes/b.nif", then an indented "textures\b.dds => tex\b.dds".
    static std::string Line(const std::string& relative, const std::string& name) {
        return relative + "\n  textures\\" + name + ".dds => tex\\" + name + ".dds\n";
    }
    std::string Created(const std::string& name) const {
        return "Created directory \"" + P(name) + "\".\n";
    }
    void Tree(const std::vector<std::string>& files) const {
        for (const std::string& file : files) {
            // The parent folders must exist before the file is written; the model is then named by
            // the stem, so meshes/clutter/c.NIF refers to textures\c.dds.
            fs::create_directories(fs::path(P("src/" + file)).parent_path());
            WriteFile("src/" + file, Model(fs::path(file).stem().string()));
        }
    }
    static std::vector<std::string> Batch(std::vector<std::string> extra) {
        extra.push_back("--beginning");
        extra.push_back("textures\\");
        extra.push_back("tex\\");
        return extra;
    }
    int RunBatch(const std::string& source, const std::string& destination,
                 std::vector<std::string> options) {
        std::vector<std::string> args = {"batch", P(source), P(destination)};
        for (const std::string& arg : Batch(std::move(options))) {
            args.push_back(arg);
        }
        return Run(args);
    }
};

TEST_F(RecursiveTest, NestedFoldersGoToTheSameRelativePathsCreatedAsNeeded) {
    Tree({"a.nif", "meshes/b.nif", "meshes/clutter/c.NIF", "meshes/clutter/deep/d.nif"});
    WriteFile("src/meshes/notes.txt", "not a model");
    for (const char* jobs : {"-j1", "-j4"}) {
        SCOPED_TRACE(jobs);
        // Each round starts without the destination, or the second would print no "Created
        // directory" lines. On the first round there is nothing to remove, which remove_all
        // accepts.
        fs::remove_all(P("dst"));
        EXPECT_EQ(RunBatch("src", "dst", {"-r", jobs}), kExitOk);
        // A folder is announced just before the first file that needs it, and the text must be the
        // same with one job and with four.
        EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + Created("dst/meshes") +
                             Line("meshes/b.nif", "b") + Created("dst/meshes/clutter") +
                             Line("meshes/clutter/c.NIF", "c") +
                             Created("dst/meshes/clutter/deep") +
                             Line("meshes/clutter/deep/d.nif", "d") +
                             "Operation completed successfully.\n");
        EXPECT_EQ(ReadFile("dst/meshes/clutter/deep/d.nif"), Rewritten("d"));
        EXPECT_EQ(ReadFile("dst/meshes/clutter/c.NIF"), Rewritten("c"));
        EXPECT_FALSE(m_dir.Exists("dst/meshes/notes.txt"));
    }
    // A second run into the same tree creates nothing.
    EXPECT_EQ(RunBatch("src", "dst", {"--recursive"}), kExitOk);
    EXPECT_EQ(Out().find("Created directory"), std::string::npos) << Out();
}

TEST_F(RecursiveTest, WithoutTheOptionOnlyTheFolderItself) {
    Tree({"a.nif", "meshes/b.nif"});
    EXPECT_EQ(RunBatch("src", "dst", {}), kExitOk);
    EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + "Operation completed successfully.\n");
    EXPECT_FALSE(m_dir.Exists("dst/meshes"));
}

TEST_F(RecursiveTest, FilesComeInByteOrderOfTheirRelativePaths) {
    // '-' < '.' < '/' < 'B' < 'a': a per-folder order would put a/ before a-b/ and a.nif.
    Tree({"a/b.nif", "a.nif", "a-b/c.nif", "B.nif", "a/a/z.nif"});
    EXPECT_EQ(RunBatch("src", "dst", {"-r", "--only-modified"}), kExitOk);
    // Bytes decide: "a-b/" comes before "a.nif" because '-' is 0x2D and '.' is 0x2E, and "a/"
    // follows with '/' at 0x2F. The file a/a/z.nif needs two new folders, hence two lines in a
    // row; a/b.nif then needs none.
    EXPECT_EQ(Out(), Created("dst") + Line("B.nif", "B") + Created("dst/a-b") +
                         Line("a-b/c.nif", "c") + Line("a.nif", "a") + Created("dst/a") +
                         Created("dst/a/a") + Line("a/a/z.nif", "z") + Line("a/b.nif", "b") +
                         "Operation completed successfully.\n");
}

TEST_F(RecursiveTest, LinksToFoldersAreNotFollowedSoALoopEnds) {
    Tree({"a.nif", "sub/b.nif"});
    // A relative link target is resolved from the folder that holds the link: src/loop is src
    // itself, and src/sub/up is src again. Following either would never run out of folders.
    fs::create_directory_symlink(".", P("src/loop"));
    fs::create_directory_symlink("..", P("src/sub/up"));
    // The name ends like a model's, but the target is a folder, so it must be neither read nor
    // entered.
    fs::create_directory_symlink("sub", P("src/folder.nif"));
    fs::create_symlink("../a.nif", P("src/sub/link-to-file.nif"));
    EXPECT_EQ(RunBatch("src", "dst", {"-r"}), kExitOk);
    // The link to a file is a file: it is read, the target's bytes rewritten again.
    EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + Created("dst/sub") +
                         Line("sub/b.nif", "b") + Line("sub/link-to-file.nif", "a") +
                         "Operation completed successfully.\n");
    EXPECT_EQ(m_dir.Names("dst"), (std::vector<std::string>{"a.nif", "sub"}));
    EXPECT_EQ(m_dir.Names("dst/sub"), (std::vector<std::string>{"b.nif", "link-to-file.nif"}));
}

// The folder the user names is followed when it is a link; the links below it are not.
TEST_F(RecursiveTest, ASourceThatIsALinkToAFolderIsTheFolder) {
    Tree({"a.nif", "sub/b.nif"});
    fs::create_directory_symlink(".", P("src/loop"));
    fs::create_directory_symlink("src", P("link"));
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(P("dst"));
        EXPECT_EQ(RunBatch("link", "dst", {"-r", jobs}), kExitOk);
        EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + Created("dst/sub") +
                             Line("sub/b.nif", "b") + "Operation completed successfully.\n");
        EXPECT_EQ(ReadFile("dst/sub/b.nif"), Rewritten("b"));
    }
}

TEST_F(RecursiveTest, ADestinationInsideTheSourceIsNeverReadAsInput) {
    Tree({"a.nif", "meshes/b.nif"});
    // The second round starts with the first one's results lying inside the source. Were they
    // read, out/a.nif would show up in the output; only the "Created directory" lines may differ.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(RunBatch("src", "src/out", {"-r"}), kExitOk);
        EXPECT_EQ(Out(), (round == 0 ? Created("src/out") : "") + Line("a.nif", "a") +
                             (round == 0 ? Created("src/out/meshes") : "") +
                             Line("meshes/b.nif", "b") + "Operation completed successfully.\n");
    }
    EXPECT_EQ(m_dir.Names("src/out"), (std::vector<std::string>{"a.nif", "meshes"}));
    EXPECT_EQ(ReadFile("src/out/meshes/b.nif"), Rewritten("b"));
}

TEST_F(RecursiveTest, InPlaceOverTheWholeTree) {
    Tree({"a.nif", "meshes/b.nif"});
    EXPECT_EQ(RunBatch("src", "src", {"-r"}), kExitOk);
    EXPECT_EQ(Out(), Line("a.nif", "a") + Line("meshes/b.nif", "b") +
                         "Operation completed successfully.\n");
    EXPECT_EQ(ReadFile("src/meshes/b.nif"), Rewritten("b"));
    // Nothing but the model itself may remain beside it after the rewrite in place.
    EXPECT_EQ(m_dir.Names("src/meshes"), (std::vector<std::string>{"b.nif"}));
}

TEST_F(RecursiveTest, OnlyModifiedCreatesNoFolderForASkippedFile) {
    Tree({"a.nif"});
    fs::create_directories(P("src/plain"));
    WriteFile("src/plain/p.nif", "no reference here");
    EXPECT_EQ(RunBatch("src", "dst", {"-r", "--only-modified"}), kExitOk);
    // The file without a reference is listed as skipped, yet its folder is not made: folders come
    // with the first file written to them.
    EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + "plain/p.nif skipped.\n" +
                         "Operation completed successfully.\n");
    EXPECT_FALSE(m_dir.Exists("dst/plain"));
}

TEST_F(RecursiveTest, AFailingFileEndsTheRunAndLaterFilesAreNotWritten) {
    Tree({"a.nif", "m/c.nif"});
    fs::create_directories(P("src/b"));
    WriteFile("src/b/empty.nif", "");
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        fs::remove_all(P("dst"));
        EXPECT_EQ(RunBatch("src", "dst", {"-r", jobs}), kExitFailed);
        // The name is printed before the read fails and no line break follows it, so the message
        // continues on the same line. In path order a.nif is already done and m/c.nif is still to
        // come, even with three jobs.
        EXPECT_EQ(Out(), Created("dst") + Line("a.nif", "a") + "b/empty.nif" +
                             "Fatal error: Faild to read file \"" + P("src/b/empty.nif") + "\"!\n");
        EXPECT_EQ(m_dir.Names("dst"), (std::vector<std::string>{"a.nif"}));
    }
}

TEST_F(RecursiveTest, AFolderInTheWayOfTheDestinationFailsWithItsName) {
    Tree({"m/a.nif"});
    // The destination exists beforehand, so no "Created directory" line precedes the failure at
    // dst/m.
    fs::create_directories(P("dst"));
    WriteFile("dst/m", "a file where a folder should be");
    EXPECT_EQ(RunBatch("src", "dst", {"-r"}), kExitFailed);
    EXPECT_EQ(Out(), "Destination directory \"" + P("dst/m") + "\" could not be created!\n");
    EXPECT_NE(Err().find(P("dst/m")), std::string::npos) << Err();
}

TEST_F(RecursiveTest, AnUnreadableSubFolderFailsTheRunBeforeAnyFile) {
    VARNHOLD_SKIP_AS_ROOT("root reads every folder");
    Tree({"a.nif", "locked/b.nif"});
    fs::permissions(P("src/locked"), fs::perms::none);
    EXPECT_EQ(RunBatch("src", "dst", {"-r"}), kExitFailed);
    // Access is given back before the checks, so the folder can be read and removed again whatever
    // they find.
    fs::permissions(P("src/locked"), fs::perms::owner_all);
    // Although a.nif sorts before locked/, it has no line: the whole tree is listed before the
    // first file is handled.
    EXPECT_EQ(Out(), Created("dst") + "Could not read directory \"" + P("src/locked") + "\"!\n");
    EXPECT_NE(Err().find("Permission denied"), std::string::npos) << Err();
}

TEST_F(RecursiveTest, OptionsAreParsed) {
    // Without the option, jobs stays 0, which tells "not given" from any accepted count.
    const std::vector<std::pair<std::vector<std::string>, int>> jobs = {
        {{"-j", "3"}, 3}, {{"-j3"}, 3}, {{"--jobs", "12"}, 12}, {{"--jobs=1"}, 1}, {{}, 0}};
    for (const auto& [options, expected] : jobs) {
        SCOPED_TRACE(expected);
        std::vector<std::string> args = {"s", "d", "-r", "-n"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"--end", "a", "b"});
        BatchRequest request;
        std::string error;
        ASSERT_TRUE(ParseBatchArgs(args, request, error)) << error;
        EXPECT_TRUE(request.options.recursive);
        EXPECT_TRUE(request.options.dryRun);
        EXPECT_EQ(request.options.jobs, expected);
    }
    // Only the first entry spells out its type; the loop deduces the list's element type from it,
    // and the other braces convert.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"-j"},
                                                {"-j", "0"},
                                                {"-j", "x"},
                                                {"-j-1"},
                                                {"--jobs=99"},
                                                {"--jobs="},
                                                {"-j", "2x"}}) {
        SCOPED_TRACE(bad.back());
        std::vector<std::string> args = {"s", "d", "--end", "a", "b"};
        // The bad option goes last so that a bare "-j" really has no value behind it.
        args.insert(args.end(), bad.begin(), bad.end());
        BatchRequest request;
        std::string error;
        EXPECT_FALSE(ParseBatchArgs(args, request, error));
        EXPECT_NE(error.find("jobs"), std::string::npos) << error;
    }
}

} // namespace
