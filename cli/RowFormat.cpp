#include "RowFormat.h"

namespace {

bool IsEscapeDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

bool ShownEscaped(std::string_view bytes, size_t at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x20 || byte == 0x7F) {
        return true;
    }
    return byte == '\\' && at + 3 < bytes.size() && bytes[at + 1] == 'x' &&
           IsEscapeDigit(bytes[at + 2]) && IsEscapeDigit(bytes[at + 3]);
}

} // namespace

void PrintPlainField(std::FILE* out, std::string_view bytes) {
    // Runs of bytes shown as they are go out in one call each: a check prints thousands of paths.
    size_t start = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (ShownEscaped(bytes, i)) {
            std::fwrite(bytes.data() + start, 1, i - start, out);
            std::fprintf(out, "\\x%02X", static_cast<unsigned char>(bytes[i]));
            start = i + 1;
        }
    }
    std::fwrite(bytes.data() + start, 1, bytes.size() - start, out);
}

void PrintJsonBytes(std::FILE* out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            std::fputc('\\', out);
            std::fputc(byte, out);
        } else if (byte < 0x20 || byte >= 0x7F) {
            std::fprintf(out, "\\u%04x", byte);
        } else {
            std::fputc(byte, out);
        }
    }
}

void PrintJsonReferenceFields(std::FILE* out, size_t index, const TextureRef& ref) {
    std::fprintf(out, "\"index\":%zu,\"offset\":%u,\"path\":\"", index, ref.offset);
    PrintJsonBytes(out, ref.path);
    std::fputc('"', out);
    // Only files whose header has the tables tell a block's reference from a header string.
    if (ref.block >= 0) {
        std::fprintf(out, ",\"block\":%lld", static_cast<long long>(ref.block));
    } else if (ref.block == kBlockHeader) {
        std::fputs(",\"block\":\"header\"", out);
    }
}
