#include "FileIo.h"

#include "NifFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using fixture::Bytes;
using fixture::CLogRecorder;
using fixture::CTempFolder;
using fixture::Load;

namespace {

std::string ReadFailure(const std::string& path) {
    return "Fatal error: Faild to read file \"" + path + "\"!\n";
}

std::string OpenOutputFailure(const std::string& path) {
    return "Fatal error: could not open output file \"" + path + "\"!\n";
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileIoTest, ReadWholeFileHoldsTheFileBytes) {
    CTempFolder folder;
    std::string content("\x00\x01model\xFF", 8);
    content += std::string(5000, 'x');
    folder.Write("a.nif", content);
    CLogRecorder log;
    CByteBuffer buffer(4096);
    ASSERT_TRUE(buffer.Resize(9000));
    ASSERT_TRUE(ReadWholeFile(folder.File("a.nif"), buffer));
    EXPECT_EQ(Bytes(buffer), content);
    EXPECT_EQ(log.Text(), "");
}

TEST(FileIoTest, ReadWholeFileReportsWhatCannotBeRead) {
    CTempFolder folder;
    folder.Write("empty.nif", "");
    ASSERT_EQ(::mkdir(folder.File("folder.nif").c_str(), 0755), 0);
    // Opening a pipe with no writer for reading would block; the read must not.
    ASSERT_EQ(::mkfifo(folder.File("pipe.nif").c_str(), 0644), 0);
    const std::string huge = folder.File("huge.nif");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A sparse file one byte longer than a 32-bit length can count.
    const bool sparse = ::ftruncate(fd, static_cast<off_t>(UINT32_MAX) + 1) == 0;
    ::close(fd);

    struct Case {
        std::string name;
        std::string message;
    };
    std::vector<Case> cases = {
        {"missing.nif", "Could not open file \"" + folder.File("missing.nif") + "\"!\n"},
        {"empty.nif", ReadFailure(folder.File("empty.nif"))},
        {"folder.nif", ReadFailure(folder.File("folder.nif"))},
        {"pipe.nif", ReadFailure(folder.File("pipe.nif"))},
    };
    if (sparse) {
        cases.push_back({"huge.nif", ReadFailure(huge)});
    } else {
        ADD_FAILURE() << "this file system cannot hold a sparse file of 4 GiB";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogRecorder log;
        CByteBuffer buffer(4096);
        EXPECT_FALSE(ReadWholeFile(folder.File(c.name), buffer));
        EXPECT_EQ(log.Text(), c.message);
    }
}

TEST(FileIoTest, WriteWholeFileCreatesAFileWithTheUmaskMode) {
    CTempFolder folder;
    CLogRecorder log;
    CByteBuffer buffer(4096);
    Load(buffer, std::string("new\x00bytes", 9));
    const mode_t mask = ::umask(027);
    const bool written = WriteWholeFile(folder.File("out.nif"), buffer);
    ::umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(folder.Read("out.nif"), std::string("new\x00bytes", 9));
    EXPECT_EQ(ModeOf(folder.File("out.nif")), 0640u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
    EXPECT_EQ(log.Text(), "");
}

TEST(FileIoTest, WriteWholeFileReplacesALongerFileAndKeepsItsMode) {
    CTempFolder folder;
    folder.Write("out.nif", std::string(10000, 'o'));
    ASSERT_EQ(::chmod(folder.File("out.nif").c_str(), 0604), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "short");
    ASSERT_TRUE(WriteWholeFile(folder.File("out.nif"), buffer));
    EXPECT_EQ(folder.Read("out.nif"), "short");
    EXPECT_EQ(ModeOf(folder.File("out.nif")), 0604u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
}

TEST(FileIoTest, WriteWholeFileWritesThroughASymbolicLink) {
    CTempFolder folder;
    ASSERT_EQ(::mkdir(folder.File("real").c_str(), 0755), 0);
    folder.Write("real/target.nif", "old content");
    ASSERT_EQ(::symlink("real/target.nif", folder.File("link.nif").c_str()), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "new");
    ASSERT_TRUE(WriteWholeFile(folder.File("link.nif"), buffer));
    struct stat info {};
    ASSERT_EQ(::lstat(folder.File("link.nif").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(folder.Read("real/target.nif"), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.nif", "real"}));
}

TEST(FileIoTest, WriteWholeFileReportsADestinationThatCannotBeOpened) {
    CTempFolder folder;
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
    folder.Write("sub/keep.nif", "keep");
    const std::vector<std::string> destinations = {
        folder.File("missing/out.nif"),
        folder.File("sub"),
        folder.File("sub/"),
    };
    CByteBuffer buffer(4096);
    Load(buffer, "bytes");
    for (const std::string& destination : destinations) {
        SCOPED_TRACE(destination);
        CLogRecorder log;
        EXPECT_FALSE(WriteWholeFile(destination, buffer));
        EXPECT_EQ(log.Text(), OpenOutputFailure(destination));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"});
    EXPECT_EQ(folder.Read("sub/keep.nif"), "keep");
}

TEST(FileIoTest, FailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
    CTempFolder folder;
    folder.Write("out.nif", "old content");
    CByteBuffer buffer(4096);
    Load(buffer, std::string(65536, 'n'));
    // A file size limit makes the write fail for root too; the signal it raises is ignored
    // so that the write reports EFBIG instead.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 4096;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CLogRecorder log;
    const bool written = WriteWholeFile(folder.File("out.nif"), buffer);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(log.Text(), "Fatal error: could write output file \"" + folder.File("out.nif") +
                              "\"! Disk full?\n");
    EXPECT_EQ(folder.Read("out.nif"), "old content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
}

TEST(FileIoTest, ReadOnlyFolderKeepsTheOldContent) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into read-only folders; the file size limit test covers a "
                        "failing write";
    }
    CTempFolder folder;
    folder.Write("out.nif", "old content");
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "new");
    CLogRecorder log;
    EXPECT_FALSE(WriteWholeFile(folder.File("out.nif"), buffer));
    ::chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(log.Text(), OpenOutputFailure(folder.File("out.nif")));
    EXPECT_EQ(folder.Read("out.nif"), "old content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
}

} // namespace
