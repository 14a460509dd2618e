#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Little-endian fields, read only after the bounds have been checked: the loose readers for a
// field at a known offset, and the one cursor every reader of a file's tables walks with.

// Reads the two bytes at offset; false when they do not both lie inside the size bytes of data.
inline bool ReadLe16(const uint8_t* data, size_t size, size_t offset, uint16_t& value) {
    if (data == nullptr || offset > size || size - offset < 2) {
        return false;
    }
    value = static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
    return true;
}

// Reads the four bytes at offset as a signed little-endian value; false when they do not all
// lie inside the size bytes of data.
inline bool ReadLe32(const uint8_t* data, size_t size, size_t offset, int32_t& value) {
    if (data == nullptr || offset > size || size - offset < 4) {
        return false;
    }
    const uint32_t raw = static_cast<uint32_t>(data[offset]) |
                         static_cast<uint32_t>(data[offset + 1]) << 8 |
                         static_cast<uint32_t>(data[offset + 2]) << 16 |
                         static_cast<uint32_t>(data[offset + 3]) << 24;
    value = static_cast<int32_t>(raw);
    return true;
}

inline void StoreLe32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

inline uint64_t LoadLe64(const uint8_t* in) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = value << 8 | in[i];
    }
    return value;
}

// Reads little-endian fields in turn from bytes held in memory; every read checks that the
// field lies inside and fails without moving when it does not, so a reader of damaged input
// can only stop, never read outside.
class CByteCursor {
public:
    explicit CByteCursor(std::span<const uint8_t> bytes, size_t pos = 0)
        : m_bytes(bytes), m_pos(pos <= bytes.size() ? pos : bytes.size()) {}

    bool U8(uint8_t& value) {
        if (Left() < 1) {
            return false;
        }
        value = m_bytes[m_pos++];
        return true;
    }
    bool U16(uint16_t& value) {
        if (!ReadLe16(m_bytes.data(), m_bytes.size(), m_pos, value)) {
            return false;
        }
        m_pos += 2;
        return true;
    }
    bool U32(uint32_t& value) {
        int32_t raw = 0;
        if (!ReadLe32(m_bytes.data(), m_bytes.size(), m_pos, raw)) {
            return false;
        }
        value = static_cast<uint32_t>(raw);
        m_pos += 4;
        return true;
    }
    bool U64(uint64_t& value) {
        if (Left() < 8) {
            return false;
        }
        value = LoadLe64(m_bytes.data() + m_pos);
        m_pos += 8;
        return true;
    }
    // The next count bytes, in place; false when fewer are left.
    bool Take(size_t count, std::span<const uint8_t>& bytes) {
        if (count > Left()) {
            return false;
        }
        bytes = m_bytes.subspan(m_pos, count);
        m_pos += count;
        return true;
    }
    bool Skip(uint64_t count) {
        if (count > Left()) {
            return false;
        }
        m_pos += static_cast<size_t>(count);
        return true;
    }
    // A string with a 32-bit length in front of it.
    bool SkipString32() {
        uint32_t length = 0;
        const size_t start = m_pos;
        if (U32(length) && Skip(length)) {
            return true;
        }
        m_pos = start;
        return false;
    }
    // A string with an 8-bit length in front of it.
    bool SkipString8() {
        uint8_t length = 0;
        const size_t start = m_pos;
        if (U8(length) && Skip(length)) {
            return true;
        }
        m_pos = start;
        return false;
    }
    bool Seek(size_t pos) {
        if (pos > m_bytes.size()) {
            return false;
        }
        m_pos = pos;
        return true;
    }
    size_t Pos() const { return m_pos; }
    size_t Left() const { return m_bytes.size() - m_pos; }
    bool Has(size_t count) const { return count <= Left(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos;
};
