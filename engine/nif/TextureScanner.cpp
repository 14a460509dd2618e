/*
 * Finds texture paths in raw bytes from their extensions, working backwards to the length field.
 * FindTextureExtension gives the position of the dot, LocateLengthField turns such a position into
 * that of the field, and ReadTexturePath copies the string that follows it. No state is kept
 * between calls.
 */
#include "TextureScanner.h"

#include "ByteOrder.h"

#include <cstring>

bool IsPathChar(uint8_t byte) {
    if (byte < 0x20 || byte > 0x7E) {
        return false;
    }
    switch (byte) {
    case '?':
    case '"':
    case '<':
    case '>':
    case '/':
    case '*':
        return false;
    default:
        return true;
    }
}

namespace {

bool ExtensionAt(const uint8_t* bytes) {
    for (const std::string_view extension : kTextureExtensions) {
        if (std::memcmp(bytes, extension.data(), extension.size()) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

uint32_t FindTextureExtension(const CByteBuffer& buffer, uint32_t pos) {
    const uint32_t length = buffer.GetLength();
    // Besides ending the search near the end, this keeps length - 5 below from wrapping. Returning
    // length means nothing was found.
    if (length <= 4 || pos >= length - 4) {
        return length;
    }
    const uint8_t* data = buffer.GetData();
    // Every extension starts with a dot; only positions with a byte after the extension count.
    const uint8_t* cursor = data + pos;
    // In a buffer of 20 bytes the last dot tried is at 15: a four-byte extension fills 15 to 18
    // and leaves byte 19 after it.
    const uint8_t* const last = data + (length - 5);
    while (cursor <= last) {
        const auto* dot = static_cast<const uint8_t*>(
            std::memchr(cursor, '.', static_cast<size_t>(last - cursor) + 1));
        if (dot == nullptr) {
            break;
        }
        if (ExtensionAt(dot)) {
            return static_cast<uint32_t>(dot - data);
        }
        cursor = dot + 1;
    }
    return length;
}

int32_t LocateLengthField(uint32_t& pos, const CByteBuffer& buffer) {
    const uint8_t* data = buffer.GetData();
    // Signed and wider than pos, so that a hit at 0 gives -1 and not a huge offset.
    int64_t p = static_cast<int64_t>(pos) - 1;
    // A length below 16777216 has a zero top byte, which is no path character, so the walk stops
    // on it. For a string starting at 14 it stops at 13, and three back is the field at 10.
    while (p >= 0 && IsPathChar(data[p])) {
        --p;
    }
    // p is on the first byte before the hit that cannot belong to a path: the length field's
    // most significant byte.
    p -= 3;
    int32_t length = 0;
    if (p < 0 || !ReadLe32(data, buffer.GetLength(), static_cast<size_t>(p), length) ||
        length < 0 || length > kMaxTexturePathLength) {
        return ScanEnd;
    }
    // pos changes only on success; after ScanEnd the caller still has the hit's position.
    pos = static_cast<uint32_t>(p);
    return length;
}

bool ReadTexturePath(uint32_t offset, int32_t length, const CByteBuffer& buffer,
                     std::string& path) {
    path.clear();
    const uint64_t start = static_cast<uint64_t>(offset) + 4;
    const uint64_t available = start < buffer.GetLength() ? buffer.GetLength() - start : 0;
    if (length <= 0) {
        return true;
    }
    // A string cut off by the end of the buffer is still copied as far as it goes: with length 10
    // and 6 bytes left, path gets 6 and the result is false.
    const bool complete = static_cast<uint64_t>(length) <= available;
    const uint64_t count = complete ? static_cast<uint64_t>(length) : available;
    path.assign(reinterpret_cast<const char*>(buffer.GetData()) + (count ? start : 0),
                static_cast<size_t>(count));
    return complete;
}
