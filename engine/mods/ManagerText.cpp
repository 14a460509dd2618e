#include "ManagerText.h"

#include "FileCalls.h"
#include "FileDescriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr off_t kLargestText = off_t{16} << 20;

} // namespace

bool ReadManagerText(const std::string& path, std::string& text, Failure& failure) {
    // Non-blocking, so that opening a pipe does not wait for a writer; the type is checked on
    // the open descriptor, so nothing can change between the check and the read.
    const CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        failure = Failure::System(path, errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        failure = Failure::System(path, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = Failure::Because(path, "not a regular file");
        return false;
    }
    if (info.st_size > kLargestText) {
        failure = Failure::Because(path, "larger than 16 MiB, which no such file is");
        return false;
    }
    text.resize(static_cast<size_t>(info.st_size));
    if (!ReadFully(fd.Get(), reinterpret_cast<uint8_t*>(text.data()), text.size())) {
        failure = errno != 0 ? Failure::System(path, errno)
                             : Failure::Because(path, "ended before its size while read");
        return false;
    }
    return true;
}
