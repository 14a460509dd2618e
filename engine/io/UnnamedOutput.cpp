#include "UnnamedOutput.h"

#include "FileCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CUnnamedOutput::~CUnnamedOutput() {
    Drop();
}

void CUnnamedOutput::Drop() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool CUnnamedOutput::Write(int at, const std::string& folder, iovec* pieces, size_t count) {
    Drop();
    // 0666 under the umask, as a file created by name would get.
    m_fd = ::openat(at, folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return false;
    }
    struct stat info {};
    if (!WriteVectorFully(m_fd, pieces, count) || ::fstat(m_fd, &info) != 0) {
        Drop();
        return false;
    }
    m_identity = IdentityOf(info);
    return true;
}

bool CUnnamedOutput::Name(int at, const std::string& path, FileIdentity& identity) {
    if (m_fd < 0) {
        return false;
    }
    bool named = LinkUnnamedFile(m_fd, at, path);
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
