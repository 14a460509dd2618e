#pragma once

#include "Failure.h"
#include "FileDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>

// An archive's file, open for reading: its path, its size as opened and positioned reads, so
// that several threads may read from one archive at once.
class CArchiveFile {
public:
    CArchiveFile() = default;
    CArchiveFile(CArchiveFile&& other) noexcept;
    CArchiveFile& operator=(CArchiveFile&&) = delete;
    CArchiveFile(const CArchiveFile&) = delete;
    CArchiveFile& operator=(const CArchiveFile&) = delete;

    // Opens path without blocking (a named pipe or a device cannot hold the open) and checks
    // what was opened: false with the failure unless it is a regular file.
    bool Open(const std::string& path, Failure& failure);

    const std::string& Path() const { return m_path; }
    uint64_t Size() const { return m_size; }

    // Reads exactly size bytes at offset; false, with errno set (0 when the file ended early),
    // when they cannot be read.
    bool ReadAt(uint64_t offset, uint8_t* data, size_t size) const;
    // "cannot read the WHAT: " and what the last failed ReadAt met, in words.
    static std::string CannotRead(const char* what);

    // Reads the first size bytes, the header every format begins with; false with the
    // failure when the file is shorter or they cannot be read.
    bool ReadHeader(uint8_t* bytes, size_t size, Failure& failure) const;

    // A failure of this archive as a whole.
    Failure Fail(std::string reason) const { return Failure::Because(m_path, std::move(reason)); }
    // The last failed ReadAt's, of what ("header", "records"), with the system's error number.
    Failure ReadFailure(const char* what) const;

private:
    std::string m_path;
    CFileDescriptor m_fd;
    uint64_t m_size = 0;
};

// "VALUE WHAT", as the reasons count things ("12 bytes").
std::string Counted(uint64_t value, const char* what);
