/*
 * Reads INI text line by line into a list of decoded entries and looks them up by full key. Parse
 * keeps the current section as a prefix, runs section names and keys through UnescapeQtKey and
 * values through UnescapeQtValue, and appends the results to m_entries, which Find searches from
 * the end. Both decoders read digits with HexValue and write characters through AppendUtf8.
 * Parsing has no failure result: a malformed line is skipped, and a malformed escape is kept as
 * written or replaced.
 */
#include "Mo2Ini.h"

#include "AsciiCase.h"

#include <cstdint>

namespace {

constexpr std::string_view kByteArray = "@ByteArray(";
// A value too large for a character: the replacement character stands for it.
constexpr uint32_t kReplacement = 0xFFFD;

// Strips a carriage return too, which is how CRLF lines lose theirs after the split at the line
// feed.
std::string_view Trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = AsciiLower(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// Surrogates and numbers above 0x10FFFF have no UTF-8 form and are replaced. For 0xE9 the two-byte
// case gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& out, uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = kReplacement;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A character given by its number: within a byte array a byte, elsewhere UTF-8, the file's
// encoding.
void AppendCode(std::string& out, uint32_t code, bool bytes) {
    if (bytes) {
        out += code <= 0xFF ? static_cast<char>(code) : '?';
    } else {
        AppendUtf8(out, code);
    }
}

// NUL means that c is no simple escape; UnescapeQtValue then tries \x and the octal form, which
// covers \0.
char EscapedChar(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '?':
    case '\'':
    case '\\':
        return c;
    default:
        return '\0';
    }
}

// A key or section name as Qt stores it: "%XX" and "%UXXXX" stand for a character, a backslash
// separates groups.
std::string UnescapeQtKey(std::string_view stored) {
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        const char c = stored[i];
        if (c == '\\') {
            out += '/';
            continue;
        }
        const bool wide = c == '%' && i + 1 < stored.size() && stored[i + 1] == 'U';
        const size_t digits = wide ? 4 : 2;
        const size_t from = i + (wide ? 2 : 1);
        uint32_t code = 0;
        bool escaped = c == '%' && from + digits <= stored.size();
        for (size_t d = 0; escaped && d < digits; ++d) {
            const int value = HexValue(stored[from + d]);
            escaped = value >= 0;
            code = code << 4 | static_cast<uint32_t>(value < 0 ? 0 : value);
        }
        // A % with too few digits or wrong ones is an ordinary character, and the scan goes on
        // right after it.
        if (!escaped) {
            out += c;
            continue;
        }
        AppendUtf8(out, code);
        // Stops on the last digit, as the loop adds one: in "a%20b", i goes from 1 to 3 and then
        // to the b at 4.
        i = from + digits - 1;
    }
    return out;
}

} // namespace

std::string UnescapeQtValue(std::string_view stored) {
    stored = Trim(stored);
    const std::string_view unquoted = stored.starts_with('"') ? stored.substr(1) : stored;
    // Decided before decoding, since the escapes inside depend on it: \xe9 becomes the byte E9 in
    // a byte array and the bytes C3 A9 elsewhere.
    const bool bytes = unquoted.starts_with(kByteArray);
    std::string out;
    for (size_t i = 0; i < stored.size();) {
        const char c = stored[i++];
        // Quotes keep blanks and separators; the value is trimmed already.
        if (c == '"') {
            continue;
        }
        // A backslash that ends the value has nothing to escape and is kept.
        if (c != '\\' || i == stored.size()) {
            out += c;
            continue;
        }
        const char e = stored[i++];
        if (const char plain = EscapedChar(e); plain != '\0') {
            out += plain;
        } else if (e == 'x' && i < stored.size() && HexValue(stored[i]) >= 0) {
            uint32_t code = 0;
            // Takes as many hex digits as follow. Once past 0x10FFFF the number is left as it is,
            // so it cannot overflow and still counts as too large.
            for (; i < stored.size() && HexValue(stored[i]) >= 0; ++i) {
                code =
                    code > 0x10FFFF ? code : code << 4 | static_cast<uint32_t>(HexValue(stored[i]));
            }
            AppendCode(out, code, bytes);
        } else if (e >= '0' && e <= '7') {
            // For \101 the number goes 1, 8, 65, which is the letter A.
            uint32_t code = static_cast<uint32_t>(e - '0');
            for (; i < stored.size() && stored[i] >= '0' && stored[i] <= '7'; ++i) {
                code = code > 0x10FFFF ? code : code << 3 | static_cast<uint32_t>(stored[i] - '0');
            }
            AppendCode(out, code, bytes);
        } else {
            out += '\\';
            out += e;
        }
    }
    // "@ByteArray(Default)" has 19 characters: less the 11 in front and the closing one, 7 remain.
    if (out.starts_with(kByteArray) && out.ends_with(')')) {
        return out.substr(kByteArray.size(), out.size() - kByteArray.size() - 1);
    }
    return out;
}

// Adds to the entries already held, so parsing a second text continues the list, with line numbers
// starting again at 1.
void CMo2Ini::Parse(std::string_view text) {
    std::string section;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++number;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            const std::string_view name = Trim(line.substr(1, line.size() - 2));
            section = EqualsIgnoringAsciiCase(name, "General") ? "" : UnescapeQtKey(name) + '/';
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        // Split at the first '=', so a value may hold more of them.
        m_entries.push_back({section + UnescapeQtKey(Trim(line.substr(0, equals))),
                             UnescapeQtValue(line.substr(equals + 1)), number});
    }
}

// The pointer leads into m_entries, so a later Parse may leave it dangling.
const CMo2Ini::Entry* CMo2Ini::Find(std::string_view key) const {
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (EqualsIgnoringAsciiCase(entry->key, key)) {
            return &*entry;
        }
    }
    return nullptr;
}
