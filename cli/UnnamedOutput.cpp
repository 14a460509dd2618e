#include "UnnamedOutput.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteFully(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

} // namespace

CUnnamedOutput::~CUnnamedOutput() {
    Drop();
}

void CUnnamedOutput::Drop() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CUnnamedOutput::Write(int at, const std::string& folder, const uint8_t* data, size_t size) {
    Drop();
    // 0666 under the umask, as a file created by name would get.
    m_fd = ::openat(at, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return false;
    }
    struct stat info {};
    if (!WriteFully(m_fd, data, size) || ::fstat(m_fd, &info) != 0) {
        Drop();
        return false;
    }
    m_identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

bool CUnnamedOutput::Name(int at, const std::string& path, FileIdentity& identity) {
    if (m_fd < 0) {
        return false;
    }
    // An empty path needs a capability that most users lack; once refused, the descriptor's
    // entry in /proc serves instead.
    static std::atomic<bool> s_emptyPathRefused{false};
    bool named = false;
    if (!s_emptyPathRefused.load(std::memory_order_relaxed)) {
        named = ::linkat(m_fd, "", at, path.c_str(), AT_EMPTY_PATH) == 0;
        if (!named && (errno == ENOENT || errno == EPERM)) {
            s_emptyPathRefused = true;
        }
    }
    if (!named && s_emptyPathRefused.load(std::memory_order_relaxed)) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        named = ::linkat(AT_FDCWD, self.c_str(), at, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    // A local file system reports write errors at write; a close that fails still counts.
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (named && !closed) {
        ::unlinkat(at, path.c_str(), 0);
        named = false;
    }
    if (named) {
        identity = m_identity;
    }
    return named;
}
