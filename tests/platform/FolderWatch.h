#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

// Sees, through inotify, what happens to the entries of one folder and the files in it:
// every creation, write, change of mode, rename and removal, but not reads.
class CFolderWatch {
public:
    struct Event {
        uint32_t mask;
        std::string name;
    };

    explicit CFolderWatch(const std::filesystem::path& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB |
                                      IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF;
        if (m_fd < 0 || ::inotify_add_watch(m_fd, folder.c_str(), kChanges) < 0) {
            ADD_FAILURE() << "cannot watch " << folder;
        }
    }
    ~CFolderWatch() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // What happened since the last call. The kernel queues an event while the call that
    // causes it runs, so nothing done before this call is missed.
    std::vector<Event> Take() {
        std::vector<Event> events;
        alignas(inotify_event) char buffer[65536];
        ssize_t got = 0;
        while ((got = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t pos = 0; pos < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
                events.push_back({event->mask, event->len > 0 ? event->name : ""});
                pos += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return events;
    }

    // How often a whole new file came to be under name since the last call, renamed onto it
    // or linked in where there was none: each is one write of a file replaced whole.
    int Replacements(const std::string& name) {
        const std::vector<Event> events = Take();
        return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const Event& e) {
            return (e.mask & (IN_MOVED_TO | IN_CREATE)) != 0 && e.name == name;
        }));
    }

private:
    int m_fd;
};
