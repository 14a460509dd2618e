// The batch and the check with many jobs where the system runs short: a full file system, few
// descriptors, no threads, little memory. The log, the files and the exit status stay those of
// one job.
#include "DataTree.h"
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using fixture::CTempFolder;
using fixture::Filler;
using fixture::Ref;

namespace {

// What one run left: its log, its exit status and a listing of the files it wrote with their
// checksums.
struct Outcome {
    std::string log;
    std::string files;
    int status = -1;
};

class PressureTest : public testing::Test {
protected:
    void SetUp() override {
        // 400 models of about 20 KB: 8 MB, more than the small file system takes.
        m_dir.Write("src/.keep", "");
        for (int i = 0; i < 400; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "src/m%03d.nif", i);
            m_dir.Write(name, Filler(20000 + static_cast<size_t>(i % 17) * 100) +
                                  Ref("textures\\m" + std::to_string(i) + ".dds") + Filler(4));
        }
        ::unlink(m_dir.File("src/.keep").c_str());
    }

    // Runs the batch with jobs in a mount namespace of its own (and a user namespace, so that
    // an ordinary user may mount), with a tmpfs of sizeKb over the destination's parent and the
    // descriptors limited to files.
    Outcome Run(int jobs, int sizeKb, int files) {
        const std::string mount = m_dir.File("mnt");
        const std::string script = m_dir.File("run.sh");
        std::ofstream(script) << "set -e\nmkdir -p '" << mount << "'\n"
                              << "mount -t tmpfs -o size=" << sizeKb << "k tmpfs '" << mount
                              << "'\nset +e\nulimit -n " << files << "\n'" << VARNHOLD_CLI
                              << "' batch '" << m_dir.File("src") << "' '" << mount << "/out' -j "
                              << jobs << " --end .dds .tga > '" << m_dir.File("log")
                              << "' 2>/dev/null\necho $? > '" << m_dir.File("status") << "'\ncd '"
                              << mount << "/out' && cksum * > '" << m_dir.File("files") << "'\n";
        const int ran = std::system(("unshare -rm sh '" + script + "'").c_str());
        Outcome outcome;
        if (ran != 0) {
            ADD_FAILURE() << "the isolated run could not be made: " << ran;
            return outcome;
        }
        outcome.log = m_dir.Read("log");
        outcome.files = m_dir.Read("files");
        outcome.status = std::stoi(m_dir.Read("status"));
        return outcome;
    }

    CTempFolder m_dir;
};

TEST_F(PressureTest, AFullFileSystemEndsEveryNumberOfJobsWhereOneJobEnds) {
    const Outcome one = Run(1, 6144, 1024);
    ASSERT_EQ(one.status, 1) << one.log.substr(one.log.size() > 300 ? one.log.size() - 300 : 0);
    ASSERT_NE(one.log.find("Disk full?"), std::string::npos);
    for (const int jobs : {2, 6, 16, 64}) {
        SCOPED_TRACE(jobs);
        const Outcome many = Run(jobs, 6144, 1024);
        EXPECT_EQ(many.status, one.status);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.files, one.files);
    }
}

TEST_F(PressureTest, FewDescriptorsLetEveryNumberOfJobsComplete) {
    const Outcome one = Run(1, 65536, 64);
    ASSERT_EQ(one.status, 0) << one.log.substr(one.log.size() > 300 ? one.log.size() - 300 : 0);
    for (const int jobs : {6, 16, 64}) {
        SCOPED_TRACE(jobs);
        const Outcome many = Run(jobs, 65536, 64);
        EXPECT_EQ(many.status, 0);
        EXPECT_EQ(many.log, one.log);
        EXPECT_EQ(many.files, one.files);
    }
}

// The command line run from a script with a prefix (a limit, another user), as a shell's user
// would run it.
class LimitsTest : public testing::Test {
protected:
    void SetUp() override {
        // The user nobody, who runs the program where the tests run as root, reads the inputs.
        ASSERT_EQ(::chmod(m_dir.Path().c_str(), 0755), 0);
    }

    static std::string Quoted(const std::string& text) {
        std::string quoted = "'";
        for (const char c : text) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return quoted + "'";
    }

    // Runs prefix and varnhold-cli with args; for a batch, files lists what it wrote into out.
    Outcome Run(const std::vector<std::string>& prefix, const std::vector<std::string>& args,
                const std::string& out = "") {
        std::string command;
        for (const std::string& word : prefix) {
            command += Quoted(word) + " ";
        }
        command += Quoted(VARNHOLD_CLI);
        for (const std::string& arg : args) {
            command += " " + Quoted(arg);
        }
        std::ofstream(m_dir.File("run.sh"))
            << command << " > " << Quoted(m_dir.File("log")) << " 2> " << Quoted(m_dir.File("err"))
            << "\necho $? > " << Quoted(m_dir.File("status")) << "\n"
            << (out.empty() ? ""
                            : "cd " + Quoted(out) + " && cksum * > " + Quoted(m_dir.File("files")) +
                                  " 2> /dev/null\n")
            << "exit 0\n";
        Outcome outcome;
        const int ran = std::system(("sh " + Quoted(m_dir.File("run.sh"))).c_str());
        if (ran != 0) {
            ADD_FAILURE() << "the run could not be made: " << ran;
            return outcome;
        }
        outcome.log = m_dir.Read("log") + "|" + m_dir.Read("err");
        outcome.files = m_dir.Read("files");
        outcome.status = std::stoi(m_dir.Read("status"));
        return outcome;
    }

    // A folder that the user of the run may write into, empty.
    std::string Destination(const std::string& name) {
        const std::string path = m_dir.File(name);
        if (::mkdir(path.c_str(), 0777) != 0 || ::chmod(path.c_str(), 0777) != 0) {
            ADD_FAILURE() << "cannot make " << path;
        }
        return path;
    }

    fixture::CTempFolder m_dir;
};

// No process may be made beyond the one running: every worker, and the check's thread that
// builds its index, is refused. The run goes on with the threads it has, down to none.
TEST_F(LimitsTest, ThreadsThatCannotBeMadeLeaveTheRunToTheThreadsItHas) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer needs threads of its own";
#else
    // Root is never held to a process limit: the limited runs are the user nobody's.
    std::vector<std::string> limited;
    if (::geteuid() == 0) {
        limited = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    limited.insert(limited.end(), {"prlimit", "--nproc=2"});
    for (int i = 0; i < 60; ++i) {
        m_dir.Write("src/m" + std::to_string(100 + i) + ".nif",
                    fixture::Filler(3000 + static_cast<size_t>(i)) +
                        fixture::Ref("textures\\m" + std::to_string(i) + ".tga") +
                        fixture::Filler(5));
    }
    const auto batch = [&](const std::string& jobs, const std::vector<std::string>& prefix) {
        const std::string out = Destination("out" + jobs + std::to_string(prefix.size()));
        return Run(prefix, {"batch", m_dir.File("src"), out, jobs, "--end", ".tga", ".dds"}, out);
    };
    Outcome one = batch("-j1", limited);
    ASSERT_EQ(one.status, 0) << one.log;
    for (const char* jobs : {"-j2", "-j6"}) {
        SCOPED_TRACE(jobs);
        Outcome many = batch(jobs, limited);
        EXPECT_EQ(many.status, one.status);
        // The logs name their own destination.
        EXPECT_EQ(many.log.size(), one.log.size());
        EXPECT_EQ(many.log.substr(many.log.find("\n")), one.log.substr(one.log.find("\n")));
        EXPECT_EQ(many.files, one.files);
    }
    datatree::Build(m_dir.File("Data"));
    const Outcome free = Run({}, {"check", m_dir.File("Data")});
    const Outcome held = Run(limited, {"check", m_dir.File("Data")});
    EXPECT_EQ(held.status, free.status);
    EXPECT_EQ(held.log, free.log);
#endif
}

// Under a limit of the address space, memory that runs out while work is ahead is handled as a
// full disk is: what is ahead is dropped and the file done once more as one job does it.
TEST_F(LimitsTest, AnAddressSpaceLimitEndsEveryNumberOfJobsWhereOneJobEnds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
    // Files large next to what the program itself takes, so that the threads' stacks and the
    // files read ahead matter.
    for (int i = 0; i < 4; ++i) {
        m_dir.Write("src/m" + std::to_string(i) + ".nif",
                    fixture::Filler((20u << 20) + (static_cast<size_t>(i) << 19)) +
                        fixture::Ref("textures\\m" + std::to_string(i) + ".tga") +
                        fixture::Filler(5));
    }
    const auto batch = [&](const std::string& jobs, size_t megabytes) {
        const std::string out = Destination("out" + jobs + "-" + std::to_string(megabytes));
        return Run({"prlimit", "--as=" + std::to_string(megabytes << 20)},
                   {"batch", m_dir.File("src"), out, jobs, "--end", ".tga", ".dds"}, out);
    };
    // The least space in which one job completes.
    size_t fails = 8;
    size_t completes = 512;
    ASSERT_EQ(batch("-j1", completes).status, 0);
    while (completes - fails > 1) {
        const size_t middle = (fails + completes) / 2;
        (batch("-j1", middle).status == 0 ? completes : fails) = middle;
    }
    for (const size_t more : {4u, 16u, 32u}) {
        const size_t megabytes = completes + more;
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        const Outcome one = batch("-j1", megabytes);
        ASSERT_EQ(one.status, 0) << one.log;
        for (const char* jobs : {"-j2", "-j6"}) {
            SCOPED_TRACE(jobs);
            const Outcome many = batch(jobs, megabytes);
            EXPECT_EQ(many.status, one.status) << many.log;
            EXPECT_EQ(many.log.substr(many.log.find("\n")), one.log.substr(one.log.find("\n")));
            EXPECT_EQ(many.files, one.files);
        }
    }
#endif
}

} // namespace
