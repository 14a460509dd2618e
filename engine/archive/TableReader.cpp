#include "TableReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
// Enough for any record and name of the formats, and few reads for a large table.
constexpr size_t kPiece = 256 << 10;
} // namespace

CTableReader::CTableReader(const CArchiveFile& file, uint64_t offset, uint64_t end)
    : m_file(file), m_offset(offset), m_end(end) {}

bool CTableReader::Next(size_t count, std::span<const uint8_t>& bytes) {
    if (count > m_end - m_offset) {
        errno = 0;
        return false;
    }
    if (m_held - m_at < count) {
        // Keep what is left, then fill the rest of a piece (or what the record needs).
        const size_t left = m_held - m_at;
        const size_t want = std::max(count, std::min<size_t>(kPiece, m_end - m_offset));
        if (m_buffer.size() < want) {
            m_buffer.resize(want);
        }
        std::memmove(m_buffer.data(), m_buffer.data() + m_at, left);
        m_at = 0;
        m_held = left;
        const size_t more = want - left;
        if (!m_file.ReadAt(m_offset + left, m_buffer.data() + left, more)) {
            return false;
        }
        m_held += more;
    }
    bytes = std::span<const uint8_t>(m_buffer.data() + m_at, count);
    m_at += count;
    m_offset += count;
    return true;
}
