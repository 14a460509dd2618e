/*
 * Opens a folder in two steps, open and then fdopendir, so that flags such as O_NOFOLLOW can be
 * given.
 */
#include "Directory.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

CDirectory::CDirectory(const std::string& path, bool followLink) {
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (fd >= 0) {
        m_pDir = ::fdopendir(fd);
        if (m_pDir == nullptr) {
            // close may change errno, and the error kept below must be fdopendir's.
            const int error = errno;
            ::close(fd);
            errno = error;
        }
    }
    if (m_pDir == nullptr) {
        m_error = errno;
    }
}

CDirectory::~CDirectory() {
    if (m_pDir != nullptr) {
        ::closedir(m_pDir);
    }
}
