/*
 * Checks how a file URL becomes a local path and how a shortcut file resolves to its target. Both
 * calls answer with an empty string when there is no local target, so refusals sit in the same
 * tables as successes. The resolver tests work on real files in a temporary folder, among them a
 * named pipe that could block a reader.
 */
#include "Shortcut.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(LocalPathOfFileUrl, Table) {
    // The \xFF literal is split before b because b is a hex digit and would extend the escape.
    const struct {
        const char* url;
        std::string path; // empty: not a local file
    } cases[] = {
        {"file:///home/me/meshes", "/home/me/meshes"},
        {"file://localhost/home/me", "/home/me"},
        {"file:/home/me", "/home/me"},
        {"FILE:///home/me", "/home/me"},
        {"file:///my%20meshes/%C3%A9t%c3%a9", "/my meshes/\xC3\xA9t\xC3\xA9"},
        // Bytes that are not UTF-8 stay bytes.
        {"file:///a%FFb", "/a\xFF"
                          "b"},
        {"file:///a?query#part", "/a"},
        {"file:///", "/"},
        {"file://server/share", ""},
        {"file://", ""},
        {"file:relative", ""},
        {"file:///a%2", ""},
        {"file:///a%zz", ""},
        {"file:///a%00b", ""},
        {"https://example.org/a", ""},
        {"fil", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(platform::LocalPathOfFileUrl(c.url), c.path);
    }
}

// The shortcut kinds themselves are tested with the path edit that shows them; here what must
// never stall a drop.
TEST(ResolveShortcut, APipeNamedLikeADesktopEntryIsNoShortcut) {
    CTempFolder folder;
    const std::string path = folder.File("meshes.desktop");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // With std::launch::async the call starts on its own thread; a deferred one would make
    // wait_for return deferred, never timeout.
    std::future<std::string> target =
        std::async(std::launch::async, platform::ResolveShortcut, path);
    const bool blocked = target.wait_for(std::chrono::seconds(5)) == std::future_status::timeout;
    if (blocked) {
        // Lets a reader stuck in open go.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // A non-blocking open for writing fails when no reader has the pipe open, so there may be
        // nothing to close.
        if (writer >= 0) {
            ::close(writer);
        }
    }
    // get() waits without limit, so a stuck reader must be released first.
    EXPECT_EQ(target.get(), "");
    EXPECT_FALSE(blocked);
}

TEST(ResolveShortcut, DesktopEntryOfTypeLink) {
    CTempFolder folder;
    // Keys count only inside [Desktop Entry]: in the last row Type and URL stand under [Other], so
    // the target is empty.
    const struct {
        const char* content;
        std::string target;
    } cases[] = {
        {"[Desktop Entry]\nType=Link\nURL=file:///srv/my%20meshes\n", "/srv/my meshes"},
        {"# comment\n[Desktop Entry]\r\n  Type = Link \r\n URL=file:///srv \r\n", "/srv"},
        {"[Desktop Entry]\nType=Link\nURL[de]=file:///de\nURL=file:///srv\n", "/srv"},
        {"[Desktop Entry]\nType=Application\nURL=file:///srv\n", ""},
        {"[Desktop Entry]\nType=Link\n", ""},
        {"[Desktop Entry]\nName=x\n[Other]\nType=Link\nURL=file:///srv\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        // Each row overwrites the same file.
        WriteText(folder.Path() / "entry.desktop", c.content);
        EXPECT_EQ(platform::ResolveShortcut(folder.File("entry.desktop")), c.target);
    }
}

} // namespace
