// The batch with many jobs where the system runs short: a full file system, few descriptors.
// Its log, its files and its exit status stay those of one job.
#include "NifFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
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

} // namespace
