/*
 * Opens an archive's file, keeps the size it had then and reads at given offsets, so no file
 * position is shared. ReadAt leaves its reason in errno, and CannotRead and ReadFailure turn that
 * into words, so they must run before another call changes errno.
 */
#include "ArchiveFile.h"

#include "FileCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

CArchiveFile::CArchiveFile(CArchiveFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(other.m_fd.Release()), m_size(other.m_size) {}

bool CArchiveFile::Open(const std::string& path, Failure& failure) {
    m_path = path;
    m_fd.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (m_fd.Get() < 0 || ::fstat(m_fd.Get(), &info) != 0) {
        failure = Failure::System(path, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = Fail("not a regular file");
        return false;
    }
    m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool CArchiveFile::ReadAt(uint64_t offset, uint8_t* data, size_t size) const {
    return ReadFullyAt(m_fd.Get(), data, size, offset);
}

std::string CArchiveFile::CannotRead(const char* what) {
    return std::string("cannot read the ") + what + ": " +
           (errno != 0 ? std::strerror(errno) : "the file ends early");
}

Failure CArchiveFile::ReadFailure(const char* what) const {
    // Copied before the text is built, as building it may change errno.
    const int error = errno;
    return Failure{m_path, CannotRead(what), error};
}

bool CArchiveFile::ReadHeader(uint8_t* bytes, size_t size, Failure& failure) const {
    // The size is compared first, so that a short file is reported with its length and not as a
    // failed read.
    if (m_size < size) {
        failure = Fail("shorter than an archive header (" + Counted(m_size, "bytes") + ")");
        return false;
    }
    if (!ReadAt(0, bytes, size)) {
        failure = ReadFailure("header");
        return false;
    }
    return true;
}

std::string Counted(uint64_t value, const char* what) {
    return std::to_string(value) + " " + what;
}
