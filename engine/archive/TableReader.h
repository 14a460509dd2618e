#pragma once

#include "ArchiveFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Walks a table of an archive front to back, a piece at a time, so that a table is never held
// whole: each step hands out the next few bytes, which a CByteCursor then reads.
class CTableReader {
public:
    // The stretch from offset to end (both within the file, as the caller has checked).
    CTableReader(const CArchiveFile& file, uint64_t offset, uint64_t end);

    // The next count bytes, valid until the next call; false when they pass the stretch's end
    // (errno 0) or cannot be read (errno set).
    bool Next(size_t count, std::span<const uint8_t>& bytes);
    // The file offset of the next byte handed out.
    uint64_t Offset() const { return m_offset; }

private:
    const CArchiveFile& m_file;
    uint64_t m_offset; // of the next byte handed out
    uint64_t m_end;
    std::vector<uint8_t> m_buffer;
    size_t m_at = 0;   // the next byte handed out, in the buffer
    size_t m_held = 0; // bytes read into the buffer
};
