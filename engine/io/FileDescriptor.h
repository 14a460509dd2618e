#pragma once

#include <unistd.h>

#include <utility>

// An open file descriptor, closed when it goes. -1 holds nothing.
class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd = -1) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;

    int Get() const { return m_fd; }
    // Closes what it holds and takes fd instead.
    void Reset(int fd) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    // Hands the descriptor over to the caller, who closes it (and sees what close says).
    int Release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};
