#pragma once

#include "ByteBuffer.h"
#include "TextureScanner.h"

#include <cstdint>
#include <cstring>
#include <string_view>

// The search for extensions as plainly as it can be written, one position at a time: what the
// engine's fast search is held against.

// Whether one of the extensions stands at pos with at least one byte after it.
inline bool PlainExtensionAt(const CByteBuffer& buffer, uint64_t pos) {
    if (pos + 4 >= buffer.GetLength()) {
        return false;
    }
    for (const std::string_view extension : kTextureExtensions) {
        if (std::memcmp(buffer.GetData() + pos, extension.data(), extension.size()) == 0) {
            return true;
        }
    }
    return false;
}

// The first position from pos on where an extension counts, or the buffer's length.
inline uint32_t PlainFirstExtension(const CByteBuffer& buffer, uint32_t pos) {
    while (pos < buffer.GetLength() && !PlainExtensionAt(buffer, pos)) {
        ++pos;
    }
    return pos < buffer.GetLength() ? pos : buffer.GetLength();
}
