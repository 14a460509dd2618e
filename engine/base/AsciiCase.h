#pragma once

#include <algorithm>
#include <string_view>

// ASCII letters without regard to case, every other byte as it is: how names and patterns are
// compared wherever case does not matter (texture paths, file extensions, registry names, URL
// schemes, archive names), never by the locale.
constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}
