#include "FileCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Repeats read(at, left), which returns what the system's read calls do, until size bytes have
// come; false at an error (errno set) or an early end (errno 0).
template <typename Read> bool ReadAll(uint8_t* data, size_t size, const Read& read) {
    uint8_t* at = data;
    while (size > 0) {
        const ssize_t got = read(at, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got == 0) {
                errno = 0;
            }
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

} // namespace

bool ReadFully(int fd, uint8_t* data, size_t size) {
    return ReadAll(data, size, [fd](uint8_t* at, size_t left) { return ::read(fd, at, left); });
}

bool ReadFullyAt(int fd, uint8_t* data, size_t size, uint64_t offset) {
    return ReadAll(data, size, [&](uint8_t* at, size_t left) {
        return ::pread(fd, at, left, static_cast<off_t>(offset + static_cast<uint64_t>(at - data)));
    });
}

bool WriteFully(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool WriteVectorFully(int fd, iovec* pieces, size_t count) {
    while (count > 0 && pieces->iov_len == 0) {
        ++pieces;
        --count;
    }
    while (count > 0) {
        const ssize_t put =
            ::writev(fd, pieces, static_cast<int>(std::min<size_t>(count, IOV_MAX)));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            if (put == 0) {
                errno = EIO;
            }
            return false;
        }
        // A short write ends anywhere: skip what went out and go on from there.
        auto left = static_cast<size_t>(put);
        while (count > 0 && left >= pieces->iov_len) {
            left -= pieces->iov_len;
            ++pieces;
            --count;
        }
        if (left > 0) {
            pieces->iov_base = static_cast<uint8_t*>(pieces->iov_base) + left;
            pieces->iov_len -= left;
        }
    }
    return true;
}

bool LinkUnnamedFile(int fd, int folder, const std::string& name) {
    // An empty path needs a capability that most users lack; once refused, the descriptor's
    // entry in /proc serves instead, without asking again for every file.
    static std::atomic<bool> s_emptyPathRefused{false};
    if (!s_emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        if (errno != ENOENT && errno != EPERM) {
            return false;
        }
        s_emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
