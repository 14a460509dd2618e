#pragma once

#include <csignal>
#include <sys/resource.h>

// Holds the process's file size limit at bytes while it lives: a write beyond it fails for root
// too. The signal such a write raises is ignored, so that the write reports EFBIG instead.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t bytes) {
        m_set = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        m_previous = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = m_old;
        small.rlim_cur = bytes;
        m_set = m_set && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~CFileSizeLimit() {
        if (m_set) {
            ::setrlimit(RLIMIT_FSIZE, &m_old);
        }
        std::signal(SIGXFSZ, m_previous);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    // Whether the limit holds.
    bool Set() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_previous)(int) = SIG_DFL;
    bool m_set = false;
};
