#pragma once

#include <string>
#include <string_view>

// The bytes of text in UTF-16LE, as regedit writes its files, with the byte-order mark first.
inline std::string Utf16LeFile(std::u16string_view text) {
    std::string bytes = "\xff\xfe";
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}
