/*
 * Exercises reading a whole file into a CByteBuffer and replacing a file's contents in one step,
 * on real files in a temporary folder. Most write tests go through Write, which logs a failure as
 * a run does; those that choose the kind of temporary file call ReplaceFileContents directly.
 * After a write they look at the content, the mode and the folder's names, since a replacement
 * must keep the mode's permission bits and leave no temporary file behind. Failures are provoked
 * for real, with file size limits, folder permissions, link loops and signals.
 */
#include "FileIo.h"

#include "FileSizeLimit.h"
#include "NifFixture.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using fixture::Bytes;
using fixture::CLogRecorder;
using fixture::CTempFolder;
using fixture::Load;

namespace {

// The bytes written as a run writes them; a failure is logged as the run logs it.
bool Write(const std::string& path, const CByteBuffer& buffer) {
    // WriteWholeFile only fills in the failure; the log line comes from LogFileFailure, so both
    // are needed to check what a run prints.
    Failure failure;
    const bool written = WriteWholeFile(path, buffer, failure);
    if (!written) {
        LogFileFailure(failure);
    }
    return written;
}

// The expected text must equal the logged line byte for byte, its spelling included.
std::string ReadFailure(const std::string& path) {
    return "Fatal error: Faild to read file \"" + path + "\"!\n";
}

std::string OpenOutputFailure(const std::string& path) {
    return "Fatal error: could not open output file \"" + path + "\"!\n";
}

// Follows links, and the mask 07777 keeps the set-id and sticky bits in the result, so a test can
// see whether they were dropped. A failed stat gives 0, which no test here expects as a mode.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(FileIoTest, ReadWholeFileHoldsTheFileBytes) {
    CTempFolder folder;
    // The length is given because the first byte is NUL, which would end the string at once: 1 + 1
    // + 5 + 1 = 8 bytes.
    std::string content("\x00\x01model\xFF", 8);
    content += std::string(5000, 'x');
    folder.Write("a.nif", content);
    CLogRecorder log;
    CByteBuffer buffer(4096);
    // The buffer starts longer than the file's 5008 bytes, so the read has to set the length and
    // not just fill the front.
    ASSERT_TRUE(buffer.Resize(9000));
    Failure failure;
    ASSERT_TRUE(ReadWholeFile(folder.File("a.nif"), buffer, failure));
    EXPECT_EQ(Bytes(buffer), content);
    EXPECT_TRUE(failure.Empty());
    EXPECT_EQ(log.Text(), "");
}

TEST(FileIoTest, ReadWholeFileReportsWhatCannotBeRead) {
    CTempFolder folder;
    folder.Write("empty.nif", "");
    ASSERT_EQ(::mkdir(folder.File("folder.nif").c_str(), 0755), 0);
    // Opening a pipe with no writer for reading would block; the read must not.
    ASSERT_EQ(::mkfifo(folder.File("pipe.nif").c_str(), 0644), 0);
    // The cast to off_t comes before the + 1; in 32 bits UINT32_MAX + 1 would wrap to 0 and make
    // an empty file.
    const std::string huge = folder.File("huge.nif");
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // A sparse file one byte longer than a 32-bit length can count.
    const bool sparse = ::ftruncate(fd, static_cast<off_t>(UINT32_MAX) + 1) == 0;
    ::close(fd);

    struct Case {
        std::string name;
        std::string message;
        std::string reason;
    };
    // Only the missing file gets the line about opening; the others get the line about reading,
    // whatever the reason. The exact reason stands in the failure's text.
    std::vector<Case> cases = {
        {"missing.nif", "Could not open file \"" + folder.File("missing.nif") + "\"!\n",
         "No such file or directory"},
        {"empty.nif", ReadFailure(folder.File("empty.nif")), "the file is empty"},
        {"folder.nif", ReadFailure(folder.File("folder.nif")), "Is a directory"},
        {"pipe.nif", ReadFailure(folder.File("pipe.nif")), "not a regular file"},
    };
    // A file system without room for the sparse file fails the test, but the other rows still run.
    if (sparse) {
        cases.push_back(
            {"huge.nif", ReadFailure(huge), "the file is larger than 4294967295 bytes"});
    } else {
        ADD_FAILURE() << "this file system cannot hold a sparse file of 4 GiB";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogRecorder log;
        CByteBuffer buffer(4096);
        Failure failure;
        EXPECT_FALSE(ReadWholeFile(folder.File(c.name), buffer, failure));
        EXPECT_EQ(failure.Text(), folder.File(c.name) + ": " + c.reason);
        // Reading logs nothing; the run logs the line of the failure.
        EXPECT_EQ(log.Text(), "");
        LogFileFailure(failure);
        EXPECT_EQ(log.Text(), c.message);
    }
}

TEST(FileIoTest, WriteWholeFileCreatesAFileWithTheUmaskMode) {
    CTempFolder folder;
    CLogRecorder log;
    CByteBuffer buffer(4096);
    Load(buffer, std::string("new\x00bytes", 9));
    // A new file's mode is 0666 without the mask's bits: 0666 & ~027 = 0640. The old mask is put
    // back before the first ASSERT, which returns on failure and would otherwise leave 027 to the
    // tests that follow.
    const mode_t mask = ::umask(027);
    const bool written = Write(folder.File("out.nif"), buffer);
    ::umask(mask);
    ASSERT_TRUE(written);
    EXPECT_EQ(folder.Read("out.nif"), std::string("new\x00bytes", 9));
    EXPECT_EQ(ModeOf(folder.File("out.nif")), 0640u);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
    EXPECT_EQ(log.Text(), "");
}

TEST(FileIoTest, WriteWholeFileReplacesALongerFileAndKeepsItsMode) {
    CTempFolder folder;
    // 10000 old bytes against 5 new ones: a write over the old content without cutting it would
    // leave a tail.
    folder.Write("out.nif", std::string(10000, 'o'));
    // 0604 is a mode that the usual umask of 022 would not give a new file (0644), so finding it
    // afterwards shows that it was taken over from the old one.
    ASSERT_EQ(::chmod(folder.File("out.nif").c_str(), 0604), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "short");
    ASSERT_TRUE(Write(folder.File("out.nif"), buffer));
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
    ASSERT_TRUE(Write(folder.File("link.nif"), buffer));
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. A rename onto the link's own
    // name would have put a regular file here and left the target old.
    ASSERT_EQ(::lstat(folder.File("link.nif").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(folder.Read("real/target.nif"), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.nif", "real"}));
}

TEST(FileIoTest, WriteWholeFileReportsADestinationThatCannotBeOpened) {
    CTempFolder folder;
    ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
    folder.Write("sub/keep.nif", "keep");
    // A parent folder that does not exist, a folder in place of the file, and the same folder with
    // a trailing slash.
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
        EXPECT_FALSE(Write(destination, buffer));
        EXPECT_EQ(log.Text(), OpenOutputFailure(destination));
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"sub"});
    EXPECT_EQ(folder.Read("sub/keep.nif"), "keep");
}

TEST(FileIoTest, FailedWriteKeepsTheOldContentAndLeavesNoTemporaryFile) {
    // Both ways of making the temporary file have their own cleanup to get right, so the failure
    // is provoked for each.
    for (const TemporaryFile temporary :
         {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named}) {
        SCOPED_TRACE(temporary == TemporaryFile::Named ? "named" : "unnamed");
        CTempFolder folder;
        folder.Write("out.nif", "old content");
        CByteBuffer buffer(4096);
        Load(buffer, std::string(65536, 'n'));
        Failure failure;
        // Starts as the value that the test must not see, so a result left unassigned fails.
        FileReplaceResult result = FileReplaceResult::Replaced;
        {
            // 65536 bytes cannot fit below a limit of 4096, so the write itself fails after the
            // temporary file was opened. The inner block ends the limit's object before the checks
            // run.
            const CFileSizeLimit limit(4096);
            ASSERT_TRUE(limit.Set());
            result = ReplaceFileContents(folder.File("out.nif"), buffer.GetData(),
                                         buffer.GetLength(), nullptr, temporary, &failure);
        }

        EXPECT_EQ(result, FileReplaceResult::CannotWrite);
        // The failure names the destination, not the temporary file that hit the limit.
        EXPECT_EQ(failure.Text(), folder.File("out.nif") + ": File too large");
        EXPECT_EQ(failure.step, Failure::Step::Write);
        EXPECT_EQ(folder.Read("out.nif"), "old content");
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
    }
}

TEST(FileIoTest, FailedWriteIsLoggedAsTheWriteFailure) {
    CTempFolder folder;
    folder.Write("out.nif", "old content");
    CByteBuffer buffer(4096);
    Load(buffer, std::string(65536, 'n'));
    CLogRecorder log;
    // Starts as true, so that only a write that reports its failure passes.
    bool written = true;
    {
        const CFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Set());
        written = Write(folder.File("out.nif"), buffer);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(log.Text(), "Fatal error: could write output file \"" + folder.File("out.nif") +
                              "\"! Disk full?\n");
}

TEST(FileIoTest, ReadOnlyFolderKeepsTheOldContent) {
    VARNHOLD_SKIP_AS_ROOT("root writes into read-only folders; the file size limit test covers "
                          "a failing write");
    CTempFolder folder;
    folder.Write("out.nif", "old content");
    // Only the folder loses its write permission; out.nif keeps its mode. The replacement needs a
    // new entry in the folder, so it is refused with the message for opening.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0555), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "new");
    CLogRecorder log;
    EXPECT_FALSE(Write(folder.File("out.nif"), buffer));
    ::chmod(folder.Path().c_str(), 0755);
    EXPECT_EQ(log.Text(), OpenOutputFailure(folder.File("out.nif")));
    EXPECT_EQ(folder.Read("out.nif"), "old content");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
}

} // namespace

namespace {

// A failed stat gives 0, root's own number, which differs from the owner that the test sets, so it
// cannot pass for a match.
uid_t OwnerOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_uid : 0;
}

gid_t GroupOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_gid : 0;
}

// A user who can write into a folder must not get a set-user-id copy of a program from a
// replacement made by root, nor a file that has changed hands.
TEST(FileIoTest, ReplacedFileKeepsItsOwnerButNeverTheSetIdBits) {
    const bool root = ::geteuid() == 0;
    // The expected mode is the old one & 0777: 04755 becomes 0755, 02750 becomes 0750, 01644
    // becomes 0644 and 06777 becomes 0777. 0600 has no special bits and stays as it is.
    const std::vector<mode_t> modes = {04755, 02750, 01644, 06777, 0600};
    for (const mode_t mode : modes) {
        // The trace shows the mode in decimal: 04755 appears as 2541.
        SCOPED_TRACE(std::to_string(mode));
        CTempFolder folder;
        folder.Write("out.nif", "old");
        const std::string path = folder.File("out.nif");
        if (root) {
            // The owner is set before the mode, because chown can clear the set-id bits and the
            // test would then start without them.
            ASSERT_EQ(::chown(path.c_str(), 12345, 23456), 0);
        }
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        CByteBuffer buffer(4096);
        Load(buffer, "new");
        ASSERT_TRUE(Write(path, buffer));
        EXPECT_EQ(folder.Read("out.nif"), "new");
        EXPECT_EQ(ModeOf(path), mode & 0777);
        if (root) {
            EXPECT_EQ(OwnerOf(path), 12345u);
            EXPECT_EQ(GroupOf(path), 23456u);
        }
    }
    if (!root) {
        // Comes after the loop, so the mode checks have already run and their failures still
        // count.
        GTEST_SKIP() << "the owner of another user is kept only by root; checked the bits only";
    }
}

TEST(FileIoTest, WriteWholeFileFollowsTheWholeLinkChain) {
    struct Case {
        const char* what;
        bool finalExists;
    };
    // With the last file missing, the write has to create it at the end of the chain, not in place
    // of one of the links.
    for (const Case& c : {Case{"to an existing file", true}, Case{"to a missing file", false}}) {
        SCOPED_TRACE(c.what);
        CTempFolder folder;
        ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
        if (c.finalExists) {
            folder.Write("sub/f.nif", "old content");
        }
        // d -> e (absolute) -> sub/f (relative to e's folder)
        ASSERT_EQ(::symlink("sub/f.nif", folder.File("e.nif").c_str()), 0);
        // One link is absolute and the next relative, so both ways of reading a link's target are
        // needed to reach sub/f.nif.
        ASSERT_EQ(::symlink(folder.File("e.nif").c_str(), folder.File("d.nif").c_str()), 0);
        CByteBuffer buffer(4096);
        Load(buffer, "new");
        ASSERT_TRUE(Write(folder.File("d.nif"), buffer));
        EXPECT_EQ(folder.Read("sub/f.nif"), "new");
        for (const char* link : {"d.nif", "e.nif"}) {
            struct stat info {};
            ASSERT_EQ(::lstat(folder.File(link).c_str(), &info), 0);
            EXPECT_TRUE(S_ISLNK(info.st_mode)) << link << " is no longer a link";
        }
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"d.nif", "e.nif", "sub"}));
        // The temporary file would have to appear beside the final file, so that folder is checked
        // for leftovers as well.
        EXPECT_EQ(folder.Names("sub"), std::vector<std::string>{"f.nif"});
    }
}

TEST(FileIoTest, ALinkLoopIsRefusedWithTheOpenMessage) {
    CTempFolder folder;
    ASSERT_EQ(::symlink("e.nif", folder.File("d.nif").c_str()), 0);
    ASSERT_EQ(::symlink("d.nif", folder.File("e.nif").c_str()), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "new");
    CLogRecorder log;
    Failure failure;
    // Calls WriteWholeFile itself and not the helper, because the failure's text is checked as
    // well as the log line.
    EXPECT_FALSE(WriteWholeFile(folder.File("d.nif"), buffer, failure));
    LogFileFailure(failure);
    EXPECT_EQ(log.Text(), OpenOutputFailure(folder.File("d.nif")));
    EXPECT_EQ(failure.Text(), folder.File("d.nif") + ": Too many levels of symbolic links");
    for (const char* link : {"d.nif", "e.nif"}) {
        struct stat info {};
        ASSERT_EQ(::lstat(folder.File(link).c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
    }
}

// Any name the file system takes can be written: the temporary file's name never adds to the
// destination's, and only the folder's path has to fit the system's path limit.
TEST(FileIoTest, LongNamesAndPathsCanBeWritten) {
    CTempFolder folder;
    // 251 + 4 = 255 bytes, the longest name that common Linux file systems take. A temporary name
    // made by adding to it would be refused.
    const std::string longName = std::string(251, 'n') + ".nif";
    ASSERT_EQ(longName.size(), 255u);
    // Folders nested until the destination's path is a few bytes short of the limit.
    std::string deep = folder.Path();
    const std::string name = "out.nif";
    // With PATH_MAX at 4096 the loop runs while deep is shorter than 4078, so room, 4077 -
    // deep.size(), never goes below 0 and cannot wrap. From 4000 the last folder gets 77 letters:
    // deep is 4078 and the file's path 4086. From 4077 room is 0, one letter is used all the same,
    // and the path is 4087.
    while (deep.size() + 1 + name.size() < PATH_MAX - 10) {
        const size_t room = PATH_MAX - 10 - deep.size() - 1 - name.size() - 1;
        // Appended, not joined with +: GCC 12 warns falsely of overlap there at -O3.
        deep.append(1, '/').append(std::min<size_t>(200, std::max<size_t>(room, 1)), 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0) << deep.size();
    }
    const std::string deepFile = deep + "/" + name;
    // These two checks hold the loop to its purpose: a path that still fits the limit but is less
    // than 20 bytes from it.
    ASSERT_LT(deepFile.size(), static_cast<size_t>(PATH_MAX));
    ASSERT_GT(deepFile.size(), static_cast<size_t>(PATH_MAX) - 20);
    for (const std::string& path : {folder.File(longName), deepFile}) {
        SCOPED_TRACE(path.size());
        CByteBuffer buffer(4096);
        // The first round creates the file and the second replaces it; the two can differ in the
        // names they need.
        for (const char* content : {"first", "second"}) {
            Load(buffer, content);
            CLogRecorder log;
            EXPECT_TRUE(Write(path, buffer)) << log.Text();
            std::ifstream in(path, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
        }
    }
}

// Watches one folder's entries through inotify.
class CEntryWatch {
public:
    // The descriptor does not block, so reading ends with an error once the queue is empty instead
    // of waiting for more events. Only what happens after construction is seen, so the watch must
    // exist before the writes.
    explicit CEntryWatch(const std::string& folder) : m_fd(::inotify_init1(IN_NONBLOCK)) {
        if (m_fd < 0 ||
            ::inotify_add_watch(m_fd, folder.c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE) < 0) {
            ADD_FAILURE() << "cannot watch " << folder;
        }
    }
    ~CEntryWatch() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    CEntryWatch(const CEntryWatch&) = delete;
    CEntryWatch& operator=(const CEntryWatch&) = delete;

    // The names that were written to after they had appeared in the folder.
    std::vector<std::string> WrittenAfterAppearing() {
        // The events are taken in order and each name is marked once it is created or moved in.
        // IN_CREATE then IN_MODIFY for one name reports it; IN_CREATE alone does not. Reading
        // empties the queue, so a second call sees only newer events.
        std::map<std::string, bool> appeared;
        std::vector<std::string> names;
        // The bytes are read through inotify_event pointers, so the array needs that type's
        // alignment.
        alignas(inotify_event) char events[65536];
        ssize_t got = 0;
        while ((got = ::read(m_fd, events, sizeof events)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                // An event about the folder itself carries no name and has len 0.
                const std::string name = event->len > 0 ? event->name : "";
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    appeared[name] = true;
                } else if (appeared[name]) {
                    names.push_back(name);
                }
                // Records differ in length: len counts the name with its padding, so the next
                // record starts after the fixed part plus len.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
};

// Where the file system has unnamed files, no name in the folder ever holds a file that is
// still being written: a process killed at any moment leaves nothing behind.
TEST(FileIoTest, NoNameShowsAFileBeforeItIsComplete) {
    CTempFolder folder;
    CEntryWatch watch(folder.Path());
    CByteBuffer buffer(4096);
    // 1 MiB, so that there is something to be caught half written.
    Load(buffer, std::string(1 << 20, 'x'));
    ASSERT_TRUE(Write(folder.File("new.nif"), buffer)); // created
    ASSERT_TRUE(Write(folder.File("new.nif"), buffer)); // replaced
    EXPECT_EQ(watch.WrittenAfterAppearing(), std::vector<std::string>{});
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"new.nif"});
}

TEST(FileIoTest, NamedTemporaryFilesReplaceLikeUnnamedOnes) {
    CTempFolder folder;
    folder.Write("out.nif", "old content");
    ASSERT_EQ(::chmod(folder.File("out.nif").c_str(), 0640), 0);
    const std::string bytes = "new";
    // Filled by the replacement and compared with the file found under the name afterwards, which
    // shows that the identity handed back is that of the file now in place.
    FileIdentity written;
    for (const char* name : {"out.nif", "created.nif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReplaceFileContents(folder.File(name),
                                      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                      &written, TemporaryFile::Named),
                  FileReplaceResult::Replaced);
        EXPECT_EQ(folder.Read(name), "new");
        FileIdentity now;
        ASSERT_TRUE(IdentifyFile(folder.File(name), now));
        EXPECT_EQ(now, written);
    }
    EXPECT_EQ(ModeOf(folder.File("out.nif")), 0640u);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"created.nif", "out.nif"}));
}

// The process's umask as the kernel reports it, read without changing it.
int CurrentUmask() {
    // The umask call can only tell the mask by setting a new one, which is the very change the
    // test below looks for.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // For "Umask:\t0022" the text after the colon is read in base 8, with the tab skipped,
            // and gives 18. A status without that line ends in -1.
            return std::stoi(line.substr(6), nullptr, 8);
        }
    }
    return -1;
}

// The umask is process-wide: a write that changed it for a moment would give files created
// meanwhile by other threads (the window's) the wrong mode.
TEST(FileIoTest, WritesNeverChangeTheUmask) {
    const int mask = CurrentUmask();
    if (mask < 0) {
        GTEST_SKIP() << "/proc/self/status shows no umask here";
    }
    CTempFolder folder;
    CByteBuffer buffer(4096);
    Load(buffer, "bytes");
    std::atomic<bool> done{false};
    std::atomic<int> changed{0};
    std::thread watcher([&] {
        while (!done) {
            const int now = CurrentUmask();
            if (now != mask) {
                // Stored plus one, so that a umask of 0 is told apart from no change: 0 is kept as
                // 1, and the message below takes the one off again.
                changed = now + 1;
            }
        }
    });
    // The 20 names are used in turn. Rounds with an even i delete the name first and so create a
    // file; those with an odd i replace the file from i = 21 on. Both ways of writing are watched
    // many times over.
    for (int i = 0; i < 2000; ++i) {
        // Appended, not joined with +: GCC 12 warns falsely of overlap there at -O3.
        const std::string path =
            folder.File(std::string("f").append(std::to_string(i % 20)).append(".nif"));
        if (i % 2 == 0) {
            ::unlink(path.c_str());
        }
        ASSERT_TRUE(Write(path, buffer));
    }
    // Must come before the join, since the watcher loops until it sees the flag.
    done = true;
    watcher.join();
    EXPECT_EQ(changed, 0) << "the umask was seen as " << std::oct << (changed - 1);
}

extern "C" void EndFromTheHandler(int) {
    // Runs inside a signal handler, so it has to keep to what is allowed there. _exit then ends
    // the process without destructors or exit handlers, and status 99 tells the parent that the
    // handler was reached.
    RemovePendingTemporaryFile();
    ::_exit(99);
}

// A process that ends from a signal handler in the middle of a write leaves nothing behind
// when the handler removes the pending name first. The signal is real and comes during the
// write: SIGXFSZ, raised by the write that passes a file size limit.
TEST(FileIoTest, AHandlerEndingTheProcessMidWriteLeavesNothingBehind) {
    for (const TemporaryFile temporary :
         {TemporaryFile::UnnamedWherePossible, TemporaryFile::Named}) {
        SCOPED_TRACE(temporary == TemporaryFile::Named ? "named" : "unnamed");
        CTempFolder folder;
        folder.Write("out.nif", "old content");
        const std::string path = folder.File("out.nif");
        const std::string bytes(1 << 20, 'n');
        // The child gets a copy of every object here, the temporary folder's included. It leaves
        // through _exit on both paths, so no destructor of its own touches the folder that the
        // parent goes on to check.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            struct sigaction action {};
            action.sa_handler = EndFromTheHandler;
            sigemptyset(&action.sa_mask);
            ::sigaction(SIGXFSZ, &action, nullptr);
            // The limit is a sixteenth of the 1 MiB to be written, so the write cannot finish
            // without passing it. It is set in the child only and leaves the test process as it
            // was.
            const rlimit small{65536, 65536};
            ::setrlimit(RLIMIT_FSIZE, &small);
            ReplaceFileContents(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                nullptr, temporary);
            ::_exit(0); // the write did not raise the signal
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Status 0 would mean that no signal came, and an end by the signal itself would fail
        // WIFEXITED. Only 99 shows that the handler ran.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 99) << status;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.nif"});
        EXPECT_EQ(folder.Read("out.nif"), "old content");
    }
}

} // namespace

// A writer killed while its temporary file had a name leaves that name; the next write into the
// folder takes it away, but never the file of a writer that still lives (it holds its lock),
// nor anything else.
TEST(FileIoTest, TheFirstWriteIntoAFolderRemovesTemporaryNamesOfWritersThatAreGone) {
    CTempFolder folder;
    // The names to be swept have six characters after the dash; "short" has five and stays, though
    // no one holds a lock on it.
    folder.Write("out/.varnhold-Ab3xY9", "left by a killed writer");
    folder.Write("out/.varnhold-Live01", "being written");
    folder.Write("out/.varnhold-short", "not one of ours");
    folder.Write("out/keep.nif", "a model");
    const int live = ::open(folder.File("out/.varnhold-Live01").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    // A flock lock belongs to the opening of the file, not to the process, so this one stands in
    // the way of a second opening by the code under test just as another process's lock would.
    ASSERT_EQ(::flock(live, LOCK_EX), 0);
    CByteBuffer buffer(4096);
    Load(buffer, "new model");
    // A folder of an earlier test may have had this folder's number.
    ForgetSweptFolders();
    ASSERT_TRUE(Write(folder.File("out/new.nif"), buffer));
    EXPECT_FALSE(folder.Exists("out/.varnhold-Ab3xY9"));
    EXPECT_TRUE(folder.Exists("out/.varnhold-Live01"));
    EXPECT_TRUE(folder.Exists("out/.varnhold-short"));
    EXPECT_EQ(folder.Read("out/keep.nif"), "a model");
    EXPECT_EQ(folder.Read("out/new.nif"), "new model");
    ::close(live);
    // Once per folder: a later write there looks no more.
    folder.Write("out/.varnhold-Later1", "left later");
    // Later1 has the swept form and no lock, so it would be gone if this write looked through the
    // folder again.
    ASSERT_TRUE(Write(folder.File("out/new.nif"), buffer));
    EXPECT_TRUE(folder.Exists("out/.varnhold-Later1"));
}
