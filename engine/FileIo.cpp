#include "FileIo.h"

#include "Log.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool ReadFully(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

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

// The file a write to path replaces. A link is written through, as opening it for writing
// would: the file it names is replaced, or created when it does not exist yet. info receives
// the status of that file when it exists.
std::string ResolveWriteTarget(const std::string& path, struct stat& info, bool& exists) {
    exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists || !S_ISLNK(info.st_mode)) {
        return path;
    }
    std::string target;
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    } else {
        target.assign(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0) {
            return path;
        }
        target.resize(static_cast<size_t>(length));
        if (target.front() != '/') {
            target = FolderOf(path) + '/' + target;
        }
    }
    exists = ::stat(target.c_str(), &info) == 0;
    return target;
}

// The permission bits a newly created file gets, as opening it for writing would give it.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool ReadWholeFile(const std::string& path, CByteBuffer& buffer) {
    // Non-blocking, so that a pipe named like a model cannot stall the run at open.
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        LogPrintf("Could not open file \"%s\"!\n", path.c_str());
        return false;
    }
    struct stat info {};
    const bool readable = ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) &&
                          info.st_size > 0 && static_cast<uint64_t>(info.st_size) <= UINT32_MAX;
    const auto size = readable ? static_cast<uint32_t>(info.st_size) : 0u;
    if (!readable || !buffer.Resize(size) || !ReadFully(file.Get(), buffer.GetData(), size)) {
        LogPrintf("Fatal error: Faild to read file \"%s\"!\n", path.c_str());
        return false;
    }
    return true;
}

FileReplaceResult ReplaceFileContents(const std::string& path, const uint8_t* data, size_t size) {
    struct stat old {};
    bool exists = false;
    const std::string target = ResolveWriteTarget(path, old, exists);
    // What could not be opened for writing in place is not replaced either, nor is anything
    // but a regular file (a device or a pipe named like a model).
    const std::string name = target.substr(target.rfind('/') + 1);
    if (name.empty() ||
        (exists && (!S_ISREG(old.st_mode) || ::access(target.c_str(), W_OK) != 0))) {
        return FileReplaceResult::CannotOpen;
    }
    std::string temp = FolderOf(target) + "/." + name + ".varnhold-XXXXXX";
    CFileDescriptor fd(::mkstemp(temp.data()));
    if (fd.Get() < 0) {
        return FileReplaceResult::CannotOpen;
    }
    const mode_t mode = exists ? (old.st_mode & 07777) : NewFileMode();
    bool written = ::fchmod(fd.Get(), mode) == 0 && WriteFully(fd.Get(), data, size);
    written = ::close(fd.Release()) == 0 && written;
    if (!written || std::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return FileReplaceResult::CannotWrite;
    }
    return FileReplaceResult::Replaced;
}

bool WriteWholeFile(const std::string& path, const CByteBuffer& buffer) {
    switch (ReplaceFileContents(path, buffer.GetData(), buffer.GetLength())) {
    case FileReplaceResult::Replaced:
        return true;
    case FileReplaceResult::CannotOpen:
        LogPrintf("Fatal error: could not open output file \"%s\"!\n", path.c_str());
        return false;
    case FileReplaceResult::CannotWrite:
        break;
    }
    LogPrintf("Fatal error: could write output file \"%s\"! Disk full?\n", path.c_str());
    return false;
}
