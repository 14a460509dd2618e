/*
 * Checks FileExists and IsDirectory against a folder holding a file, a folder, a pipe and links to
 * them. FileExists must take only regular files that can be read and must return at once on a
 * pipe, so most checks run it through FileExistsWithin, which turns a hang into a failure.
 * CBoundSocket supplies the one kind of entry the fixture does not make.
 */
#include "PathTests.h"

#include "Paths.h"
#include "TempFolder.h"
#include "Unprivileged.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs FileExists on another thread and gives up waiting after a few seconds, so that a test
// that blocks fails instead of hanging. A reader stuck opening a pipe is let go by opening
// the pipe's other end.
bool FileExistsWithin(const std::string& path, bool& blocked) {
    // The launch policy forces a real thread; a deferred call would run only in get(), and
    // wait_for would never see it block.
    std::future<bool> result = std::async(std::launch::async, platform::FileExists, path);
    blocked = result.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    if (blocked) {
        // Without O_NONBLOCK this open would itself wait if no reader were there; with it, the
        // call fails instead.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    // This still waits for the thread, as the future's destructor would, so the reader must be let
    // go first.
    return result.get();
}

// A listening socket bound to path, closed with the object.
class CBoundSocket {
public:
    explicit CBoundSocket(const std::string& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A path as long as the field leaves no room for its terminating zero. The object then
        // stays unbound, which callers learn from Bound().
        if (m_fd < 0 || path.size() >= sizeof address.sun_path) {
            return;
        }
        // std::string::copy writes no zero; the one after the path comes from the zeroed address.
        path.copy(address.sun_path, path.size());
        m_bBound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                   ::listen(m_fd, 1) == 0;
    }
    ~CBoundSocket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // A copy would close the same descriptor a second time.
    CBoundSocket(const CBoundSocket&) = delete;
    CBoundSocket& operator=(const CBoundSocket&) = delete;
    bool Bound() const { return m_bBound; }

private:
    int m_fd;
    bool m_bBound = false;
};

class PathTestsTest : public testing::Test {
protected:
    void SetUp() override {
        WriteText(m_folder.Path() / "rock.nif", "NIF");
        std::filesystem::create_directory(m_folder.Path() / "meshes");
        std::filesystem::create_symlink("rock.nif", m_folder.Path() / "to-rock.nif");
        std::filesystem::create_symlink("meshes", m_folder.Path() / "to-meshes");
        std::filesystem::create_symlink("missing", m_folder.Path() / "broken.nif");
        // A fatal failure in SetUp keeps the test's body from running without its pipe.
        ASSERT_EQ(::mkfifo(m_folder.File("pipe.nif").c_str(), 0600), 0);
        std::filesystem::create_symlink("pipe.nif", m_folder.Path() / "to-pipe.nif");
    }

    CTempFolder m_folder;
};

// A saved path naming a pipe must not hang the window before it appears: with no writer,
// opening the pipe for reading the ordinary way waits for one forever.
TEST_F(PathTestsTest, FileExistsNeverBlocksOnAPipe) {
    for (const char* name : {"pipe.nif", "to-pipe.nif"}) {
        SCOPED_TRACE(name);
        bool blocked = false;
        EXPECT_FALSE(FileExistsWithin(m_folder.File(name), blocked));
        EXPECT_FALSE(blocked);
    }
}

TEST_F(PathTestsTest, FileExistsTakesRegularFilesOnly) {
    // Links are judged by what they lead to. /dev/null exists and can be read, but it is a device.
    const struct {
        std::string path;
        bool exists;
    } cases[] = {
        {m_folder.File("rock.nif"), true},
        {m_folder.File("to-rock.nif"), true},
        {m_folder.File("meshes"), false},
        {m_folder.File("to-meshes"), false},
        {m_folder.File("broken.nif"), false},
        {m_folder.File("missing.nif"), false},
        {"/dev/null", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        bool blocked = false;
        EXPECT_EQ(FileExistsWithin(c.path, blocked), c.exists);
        EXPECT_FALSE(blocked);
    }
}

TEST_F(PathTestsTest, FileExistsRefusesASocket) {
    const std::string path = m_folder.File("socket.nif");
    CBoundSocket socket(path);
    // If binding failed there would be no file, and FileExists would return false for the wrong
    // reason.
    ASSERT_TRUE(socket.Bound());
    bool blocked = false;
    EXPECT_FALSE(FileExistsWithin(path, blocked));
    EXPECT_FALSE(blocked);
}

TEST_F(PathTestsTest, FileExistsNeedsReadPermission) {
    VARNHOLD_SKIP_AS_ROOT("root reads every file");
    const std::string path = m_folder.File("rock.nif");
    // Mode 0200 lets the owner write but not read, so a check for mere existence would wrongly
    // pass.
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    EXPECT_FALSE(platform::FileExists(path));
}

TEST_F(PathTestsTest, IsDirectory) {
    const struct {
        std::string path;
        bool folder;
    } cases[] = {
        {m_folder.File("meshes"), true},    {m_folder.File("to-meshes"), true},
        {m_folder.File("rock.nif"), false}, {m_folder.File("pipe.nif"), false},
        {m_folder.File("missing"), false},  {"", false},
    };
    // The leading colons pick the global function; FileExists lives in the platform namespace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(::IsDirectory(c.path), c.folder);
    }
}

} // namespace
