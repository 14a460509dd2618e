// The built varnhold-cli as users run it: real signals at real moments, resource limits, a
// full output device. What is checked is what a user sees: the exit status, the output, and
// the files left in the folder.
#include "CliProcess.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using clitest::CCliProcess;
using clitest::DescribeStatus;
using clitest::ExitedWith;
using clitest::SpawnOptions;
using fixture::CTempFolder;
using fixture::Filler;
using fixture::Ref;

namespace {

// Large enough that reading or writing it takes many milliseconds: a signal sent when a log
// line appears arrives while that phase is still under way.
constexpr size_t kBigSize = 96u << 20;
// The wait after a log line that lets the program go past the progress report that follows
// the line, into the long phase after it.
constexpr std::chrono::milliseconds kIntoTheRead{3};

// A model of about size bytes with three references: near the start, the middle and the end.
std::string BigModel(size_t size) {
    const std::string third = Filler(size / 3);
    return Filler(16) + Ref("textures\\a.dds") + third + Ref("textures\\b.dds") + third +
           Ref("textures\\c.dds") + Filler(16);
}

// The whole file, read in one piece: the byte-by-byte reading of the fixture is slow in
// sanitizer builds for files this size.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

std::string SmallModel() {
    return Filler(5) + Ref("textures\\a.dds") + Filler(7) + Ref("textures\\b.tga") + Filler(3);
}

class CliProcessTest : public testing::Test {
protected:
    std::string P(const std::string& name) const { return m_dir.File(name); }

    CTempFolder m_dir;
};

TEST_F(CliProcessTest, StopSignalsEndTheRunAtTheNextReport) {
    m_dir.Write("big.nif", BigModel(kBigSize));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        CCliProcess cli({"list", P("big.nif")});
        ASSERT_TRUE(cli.WaitFor("Reading file.\n"));
        std::this_thread::sleep_for(kIntoTheRead);
        cli.Signal(signal);
        const int status = cli.Finish();
        EXPECT_TRUE(ExitedWith(status, 128 + signal)) << DescribeStatus(status);
        // Stopped at the report after the read, or at a tick of the scan.
        EXPECT_EQ(cli.Err(), "Reading file.\nSearching for textures.\nAborted.\n");
        EXPECT_EQ(cli.Out(), "");
    }
}

TEST_F(CliProcessTest, ASecondSignalEndsTheRunAtOnce) {
    m_dir.Write("big.nif", BigModel(kBigSize));
    CCliProcess cli({"list", P("big.nif")});
    ASSERT_TRUE(cli.WaitFor("Reading file.\n"));
    std::this_thread::sleep_for(kIntoTheRead);
    cli.Signal(SIGINT);
    // Two different signals, since two of a kind that are both pending count as one. Both
    // may be taken at the end of the read; the one taken second gives the status.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cli.Signal(SIGTERM);
    const int status = cli.Finish();
    EXPECT_TRUE(ExitedWith(status, 128 + SIGINT) || ExitedWith(status, 128 + SIGTERM))
        << DescribeStatus(status) << "\n"
        << cli.Err();
    // Ended from the handler, not at the next report, which would have written "Aborted.".
    EXPECT_EQ(cli.Err(), "Reading file.\n");
}

TEST_F(CliProcessTest, IgnoredSignalsStayIgnored) {
    m_dir.Write("big.nif", BigModel(kBigSize));
    SpawnOptions options;
    options.ignoredSignals = {SIGINT, SIGHUP};
    CCliProcess cli({"list", P("big.nif")}, options);
    ASSERT_TRUE(cli.WaitFor("Reading file.\n"));
    std::this_thread::sleep_for(kIntoTheRead);
    cli.Signal(SIGINT);
    cli.Signal(SIGHUP);
    const int status = cli.Finish();
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status);
    EXPECT_EQ(cli.Out().find("0\t16\ttextures\\a.dds\n"), 0u) << cli.Out();
}

// The status tells what happened to the destination: success when it was replaced, a stop
// when it was left alone, and never anything in between or beside it.
TEST_F(CliProcessTest, ASignalDuringTheWriteNeverLeavesAPartOrATemporaryFile) {
    const std::string model = BigModel(kBigSize);
    std::string replaced = model;
    replaced.replace(16, 18, Ref("x.dds"));
    m_dir.Write("big.nif", model);
    struct Case {
        const char* what;
        std::vector<int> signals;
        int delayMs; // after "Writing output." appears
    };
    const std::vector<Case> cases = {
        {"Ctrl+C once the write has begun", {SIGINT}, 5},
        {"Ctrl+C twice during the write", {SIGINT, SIGINT}, 5},
        {"SIGKILL during the write", {SIGKILL}, 5},
        {"SIGQUIT during the write", {SIGQUIT}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = ReadAll(P("big.nif"));
        CCliProcess cli({"replace", P("big.nif"), P("big.nif"), "0=x.dds"});
        // A named temporary file would show the write too, whatever the output says.
        ASSERT_TRUE(cli.WaitFor("Writing output.\n", [&] { return m_dir.Names().size() > 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        for (const int signal : c.signals) {
            cli.Signal(signal);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int status = cli.Finish();
        EXPECT_EQ(m_dir.Names(), std::vector<std::string>{"big.nif"});
        const std::string after = ReadAll(P("big.nif"));
        const bool done = after == replaced;
        EXPECT_TRUE(done || after == before) << "the file is neither the old nor the new one";
        if (ExitedWith(status, 0)) {
            EXPECT_TRUE(done) << "success reported, but the file was not replaced";
            EXPECT_NE(cli.Out().find("Operation completed successfully.\n"), std::string::npos);
        } else {
            EXPECT_FALSE(done) << DescribeStatus(status) << " reported, but the file was replaced";
        }
        m_dir.Write("big.nif", model);
    }
}

// Ctrl+C that comes after the last progress report, while the destination is being written,
// no longer stops anything: the run reports what happened, a replaced file.
TEST_F(CliProcessTest, CtrlCAfterTheLastReportReportsTheReplacement) {
    m_dir.Write("big.nif", BigModel(kBigSize));
    CCliProcess cli({"replace", P("big.nif"), P("out.nif"), "1=x.dds"});
    ASSERT_TRUE(cli.WaitFor("Writing output.\n", [&] { return m_dir.Names().size() > 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cli.Signal(SIGINT);
    const int status = cli.Finish();
    EXPECT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status) << "\n" << cli.Out();
    EXPECT_TRUE(m_dir.Exists("out.nif"));
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"big.nif", "out.nif"}));
}

TEST_F(CliProcessTest, AFileSizeLimitFailsTheWrite) {
    m_dir.Write("m.nif", SmallModel() + Filler(65536));
    m_dir.Write("out.nif", "old content");
    SpawnOptions options;
    options.fileSizeLimit = 4096;
    CCliProcess cli({"replace", P("m.nif"), P("out.nif"), "0=x.dds"}, options);
    const int status = cli.Finish();
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
    EXPECT_NE(cli.Out().find("Fatal error: could write output file \"" + P("out.nif") +
                             "\"! Disk full?\n"),
              std::string::npos)
        << cli.Out();
    EXPECT_EQ(cli.Err(), "varnhold-cli: " + P("out.nif") + ": File too large\n");
    EXPECT_EQ(m_dir.Read("out.nif"), "old content");
    EXPECT_EQ(m_dir.Names(), (std::vector<std::string>{"m.nif", "out.nif"}));
}

TEST_F(CliProcessTest, MemoryThatRunsOutFailsTheRunCleanly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // 32 MB of back-to-back references: the listing's table needs several times the file.
    std::string dense = Filler(8);
    while (dense.size() < (32u << 20)) {
        dense += Ref("a.dds");
    }
    m_dir.Write("dense.nif", dense);
    m_dir.Write("small.nif", SmallModel());
    SpawnOptions limited;
    limited.addressSpaceLimit = 160u << 20;
    {
        // The limit leaves room for a run of an ordinary model.
        CCliProcess cli({"list", P("small.nif")}, limited);
        const int status = cli.Finish();
        ASSERT_TRUE(ExitedWith(status, 0)) << DescribeStatus(status) << cli.Err();
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", P("dense.nif")},
          std::vector<std::string>{"replace", P("dense.nif"), P("out.nif"), "0=b.dds"}}) {
        SCOPED_TRACE(args[0]);
        CCliProcess cli(args, limited);
        const int status = cli.Finish();
        EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
        EXPECT_NE(
            (cli.Out() + cli.Err())
                .find("Fatal error: not enough memory for file \"" + P("dense.nif") + "\"!\n"),
            std::string::npos)
            << cli.Out().substr(0, 200) << cli.Err();
        EXPECT_FALSE(m_dir.Exists("out.nif"));
    }
#endif
}

TEST_F(CliProcessTest, OutputThatCannotBeWrittenIsAnError) {
    ASSERT_EQ(::mkdir(P("src").c_str(), 0755), 0);
    m_dir.Write("src/a.nif", SmallModel());
    m_dir.Write("m.nif", SmallModel());
    const std::vector<std::vector<std::string>> commands = {
        {"list", P("m.nif")},
        {"list", "--json", P("m.nif")},
        {"replace", P("m.nif"), P("out.nif"), "0=x.dds"},
        {"batch", P("src"), P("dst"), "--anywhere", "a", "b"},
        {"--help"},
    };
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        SpawnOptions options;
        options.stdoutPath = "/dev/full";
        CCliProcess cli(args, options);
        const int status = cli.Finish();
        EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
        EXPECT_NE(cli.Err().find("varnhold-cli: error writing the output: No space left on device"),
                  std::string::npos)
            << cli.Err();
    }
}

// Folders that exist but cannot be listed: the log stays as the window's, standard error says
// what the system said.
TEST_F(CliProcessTest, FoldersThatCannotBeListedAreExplained) {
    SpawnOptions options;
    // Root lists any folder: the program runs as an ordinary user.
    options.asNobody = ::geteuid() == 0;
    ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(P("src").c_str(), 0755), 0);
    m_dir.Write("src/a.nif", SmallModel());
    for (const char* locked : {"locked-src", "locked-dst"}) {
        ASSERT_EQ(::mkdir(P(locked).c_str(), 0333), 0);
        ASSERT_EQ(::chmod(P(locked).c_str(), 0333), 0);
    }
    struct Case {
        std::string source;
        std::string destination;
        std::string log;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {P("locked-src"), P("dst"),
         "Source directory \"" + P("locked-src") + "\" is not a directory!\n",
         "varnhold-cli: " + P("locked-src") + ": Permission denied\n"},
        {P("src"), P("locked-dst"),
         "Destination directory \"" + P("locked-dst") + "\" could not be created!\n",
         "varnhold-cli: " + P("locked-dst") + ": Permission denied\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.destination);
        CCliProcess cli({"batch", c.source, c.destination, "--anywhere", "a", "b"}, options);
        const int status = cli.Finish();
        EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
        EXPECT_EQ(cli.Out(), c.log);
        EXPECT_EQ(cli.Err(), c.reason);
    }
}

} // namespace
