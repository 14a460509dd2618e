#include "WideScan.h"

#include "AsciiCase.h"
#include "ByteOrder.h"
#include "TextureScanner.h"

#include <cstring>
#include <span>
#include <string_view>

namespace {

constexpr size_t kExtensionSize = 4;
constexpr size_t kNoZero = SIZE_MAX;

bool WideExtensionAt(const uint8_t* bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), kExtensionSize);
    for (const std::string_view extension : kTextureExtensions) {
        if (EqualsIgnoringAsciiCase(text, extension)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<TextureRef> WideScanTextures(const CByteBuffer& buffer) {
    std::vector<TextureRef> found;
    const std::span<const uint8_t> bytes(buffer.GetData(), buffer.GetLength());
    // The smallest string is a bare extension behind its length field.
    if (bytes.size() < 4 + kExtensionSize) {
        return found;
    }
    const uint8_t* const data = bytes.data();
    // The dot of an extension lies at least four bytes in, behind a length field, and leaves
    // room for the extension.
    size_t pos = 4;
    const size_t lastDot = bytes.size() - kExtensionSize;
    // The last zero byte before zeroSearched, kept as the scan moves on, so that no byte is
    // searched for it twice.
    size_t lastZero = kNoZero;
    size_t zeroSearched = 0;
    while (pos <= lastDot) {
        const auto* dot =
            static_cast<const uint8_t*>(std::memchr(data + pos, '.', lastDot + 1 - pos));
        if (dot == nullptr) {
            break;
        }
        const auto hit = static_cast<size_t>(dot - data);
        pos = hit + 1;
        if (!WideExtensionAt(dot)) {
            continue;
        }
        if (const void* zero = memrchr(data + zeroSearched, 0, hit - zeroSearched)) {
            lastZero = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data);
        }
        zeroSearched = hit;
        // Of all the starts whose four bytes in front read exactly the length up to the
        // extension's end, take the longest string. There is at most one: a length of at most
        // 2048 has two zero high bytes right in front of the string, and the string holds no
        // zero byte, so a later start would have a zero inside the longer string and an earlier
        // one would take in the zero. The start is therefore the byte after the last zero
        // before the extension; the extension itself holds none.
        if (lastZero == kNoZero || lastZero < 3) {
            continue;
        }
        const size_t start = lastZero + 1;
        const size_t end = hit + kExtensionSize;
        const size_t length = end - start;
        if (length > static_cast<size_t>(kMaxTexturePathLength)) {
            continue;
        }
        CByteCursor field(bytes, start - 4);
        uint32_t stored = 0;
        if (!field.U32(stored) || stored != length) {
            continue;
        }
        TextureRef& ref = found.emplace_back();
        ref.path.assign(reinterpret_cast<const char*>(data + start), length);
        ref.offset = static_cast<uint32_t>(start - 4);
        pos = end;
    }
    return found;
}
