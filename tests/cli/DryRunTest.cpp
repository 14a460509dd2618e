/*
 * Compares batch under --dry-run (or -n) with the same batch run for real, on real files in a
 * temporary folder. Where the two logs are compared, the dry run comes first, because the real run
 * changes the tree that both have to start from. Snapshots taken before and after the dry run must
 * be equal, and its log must match the real one but for the closing line. SetUp provides the
 * models, and Args puts the same rules on each command.
 */
#include "CliFixture.h"

#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

using fixture::Filler;
using fixture::Ref;

namespace {

class DryRunTest : public clifixture::CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        fs::create_directories(P("src/sub"));
        // The rules from Args change the references in a.nif and b.nif, for example
        // "textures\a.tga" to "tex\a.dds". plain.nif has nothing to match and gives the "copied."
        // case.
        WriteFile("src/a.nif", "NIF" + Ref("textures\\a.tga") + Filler(2));
        WriteFile("src/plain.nif", "no reference");
        WriteFile("src/sub/b.nif", "NIF" + Ref("Textures\\b.tga") + Filler(2));
    }

    // Every entry under the temporary folder with its bytes (folders as "<dir>") and its
    // modification time, to show that nothing changed.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir.Path())) {
            const std::string relative = fs::relative(entry.path(), m_dir.Path()).string();
            // lstat takes the time of a link itself, not of its target. The nanoseconds reveal a
            // file that was written again with the same bytes within one second.
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            const std::string stamp =
                std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
            entries[relative] = (entry.is_directory() ? "<dir>" : ReadFile(relative)) + stamp;
        }
        return entries;
    }

    static std::vector<std::string> Args(const std::string& source, const std::string& destination,
                                         std::vector<std::string> options) {
        std::vector<std::string> args = {"batch", source, destination};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(),
                    {"--end", ".tga", ".dds", "-i", "--beginning", "textures\\", "tex\\"});
        return args;
    }
};

// The dry run's log is the real run's, with its own closing line.
void ExpectSameLog(const std::string& dry, const std::string& real) {
    const std::string done = "Operation completed successfully.\n";
    // For a log shorter than the closing line, the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(real.size(), done.size());
    ASSERT_EQ(real.substr(real.size() - done.size()), done) << real;
    EXPECT_EQ(dry, real.substr(0, real.size() - done.size()) + "Dry run: nothing written.\n");
}

TEST_F(DryRunTest, LeavesAMissingDestinationUncreatedAndPrintsTheRealRunsLog) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool destinationExists; // without its sub-folder
    };
    const std::vector<Case> cases = {
        {"flat", {}, false},
        {"recursive", {"-r"}, false},
        {"recursive, only modified, parallel", {"-r", "--only-modified", "-j4"}, false},
        {"recursive, into an empty destination", {"-r"}, true},
    };
    for (const auto& [name, options, destinationExists] : cases) {
        SCOPED_TRACE(name);
        // Takes away what the real run of the case before has left.
        fs::remove_all(P("dst"));
        if (destinationExists) {
            fs::create_directory(P("dst"));
        }
        const auto before = Snapshot();
        std::vector<std::string> dryOptions = options;
        dryOptions.push_back("--dry-run");
        EXPECT_EQ(Run(Args(P("src"), P("dst"), dryOptions)), kExitOk);
        const std::string dry = Out();
        EXPECT_EQ(Snapshot(), before);
        EXPECT_EQ(m_dir.Exists("dst"), destinationExists);
        EXPECT_EQ(m_dir.Exists("dst/sub"), false);
        EXPECT_EQ(Run(Args(P("src"), P("dst"), options)), kExitOk);
        ExpectSameLog(dry, Out());
        // Shows that the real run did write, so that the equal logs do not come from two runs that
        // did nothing.
        EXPECT_TRUE(m_dir.Exists("dst/a.nif"));
    }
}

TEST_F(DryRunTest, TouchesNoExistingFileAndLeavesNoTemporaryFile) {
    // This real run uses up the matches: "textures\a.tga" becomes "tex\a.dds", which none of the
    // rules fits. The dry run that follows therefore logs "copied." for all three files.
    ASSERT_EQ(Run(Args(P("src"), P("src"), {"-r", "-j1"})), kExitOk);
    const auto before = Snapshot();
    EXPECT_EQ(Run(Args(P("src"), P("src"), {"-r", "-n"})), kExitOk);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Out(), "a.nif copied.\nplain.nif copied.\nsub/b.nif copied.\n"
                     "Dry run: nothing written.\n");
}

TEST_F(DryRunTest, PassesOverANameThatTheRealRunWouldHaveWrittenAlready) {
    // In place, the link leads to a.nif, whose turn comes first. The dry run has to report the
    // skip although it has not written a.nif.
    fs::create_symlink("a.nif", P("src/c.nif"));
    EXPECT_EQ(Run(Args(P("src"), P("src"), {"-n"})), kExitOk);
    const std::string dry = Out();
    EXPECT_NE(dry.find("c.nif skipped: already written by this run.\n"), std::string::npos) << dry;
    EXPECT_EQ(Run(Args(P("src"), P("src"), {})), kExitOk);
    ExpectSameLog(dry, Out());
}

TEST_F(DryRunTest, ExitsAsTheRealRunWouldOnAFileThatCannotBeRead) {
    WriteFile("src/empty.nif", "");
    EXPECT_EQ(Run(Args(P("src"), P("dst"), {"-n"})), kExitFailed);
    const std::string dry = Out();
    // The name is logged before the outcome, so the error follows it on the same line. As this
    // ends the log, the run stopped before plain.nif.
    const std::string failure = "empty.nif" + std::string("Fatal error: Faild to read file \"") +
                                P("src/empty.nif") + "\"!\n";
    EXPECT_TRUE(dry.ends_with(failure + "Dry run: nothing written.\n")) << dry;
    EXPECT_FALSE(m_dir.Exists("dst"));
    EXPECT_EQ(Run(Args(P("src"), P("dst"), {})), kExitFailed);
    // A failed run has no success line to take off, so ExpectSameLog does not fit here.
    EXPECT_EQ(Out() + "Dry run: nothing written.\n", dry);
}

} // namespace
