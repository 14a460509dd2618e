#pragma once

#include <cstddef>
#include <cstdint>

// Little-endian 16- and 32-bit fields, read only after the bounds have been checked.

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
