/*
 * Turns registry text into a tree of keys and back. Loading reads the whole file, picks the
 * dialect from its first line, then goes line by line: a section header selects the key that
 * receives the values after it. The line reader is shared with the value parser, because a hex
 * list may run on over further lines. Lines that are not taken are counted, and that count decides
 * whether the file was read whole or is damaged, in which case its bytes are handed back. Saving
 * writes regedit's form only, with escapes and hex lists that the parser here accepts.
 */
#include "RegFile.h"

#include "FileCalls.h"
#include "FileDescriptor.h"
#include "FileIo.h"
#include "HexDigit.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace reg {

namespace {

constexpr std::string_view kRegeditHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRegedit4Header = "REGEDIT4";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kWineHeader = "WINE REGISTRY Version 2";
constexpr char kHexDigits[] = "0123456789abcdef";
// regedit wraps hex lists near this column; any width reads back.
constexpr size_t kHexLineWidth = 76;

// C's escape letters and the control characters they stand for.
constexpr std::string_view kEscapeLetters = "abefnrtv";
// Runs in step with the letters above: 'n' is at index 4 there, and index 4 here is the line feed.
constexpr std::string_view kEscapedControls = "\a\b\x1b\f\n\r\t\v";

enum class Dialect { Regedit, Wine };

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// One to eight hex digits and nothing else.
bool ParseHexNumber(std::string_view text, DWORD& number) {
    // Eight digits fill the 32 bits of a DWORD; a ninth would push the first one out.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    number = 0;
    for (const char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) {
            return false;
        }
        number = number << 4 | static_cast<DWORD>(digit);
    }
    return true;
}

// Comma-separated bytes of one or two hex digits; a trailing comma is allowed.
bool ParseHexList(std::string_view text, std::string& bytes) {
    // Only one trailing comma is dropped, so "1,2," reads as two bytes, while "1,," still ends in
    // a comma and is refused below.
    text = TrimRight(text);
    if (text.ends_with(',')) {
        text.remove_suffix(1);
    }
    // An empty list is valid and gives no bytes, as a value without data needs.
    while (!TrimLeft(text).empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = TrimRight(TrimLeft(text.substr(0, comma)));
        DWORD byte = 0;
        if (item.size() > 2 || !ParseHexNumber(item, byte)) {
            return false;
        }
        bytes += static_cast<char>(byte);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
        if (TrimLeft(text).empty()) {
            return false;
        }
    }
    return true;
}

// Lowest byte first whatever the machine's own order: 0x12345678 becomes 78 56 34 12.
std::string LittleEndian32(DWORD number) {
    return {static_cast<char>(number & 0xFF), static_cast<char>(number >> 8 & 0xFF),
            static_cast<char>(number >> 16 & 0xFF), static_cast<char>(number >> 24 & 0xFF)};
}

// Hands out lines as views into the text, which must therefore outlive them. Both LF and CRLF end
// a line; a last line without a break still counts, and a break at the very end adds no empty
// line.
class CLineReader {
public:
    explicit CLineReader(std::string_view text) : m_text(text) {}

    bool Next(std::string_view& line) {
        if (m_pos >= m_text.size()) {
            return false;
        }
        const size_t end = m_text.find('\n', m_pos);
        // Without a further line break end is npos, and substr cuts the oversized length down to
        // what is left.
        line = m_text.substr(m_pos, end - m_pos);
        m_pos = end == std::string_view::npos ? m_text.size() : end + 1;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        return true;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Wine keeps texts as UTF-16 code units; the narrow calls see them as UTF-8. A unit that is
// half of a surrogate pair without its other half becomes '?', as a narrow conversion gives.
class CUtf8Builder {
public:
    // Takes a byte that is already in the target encoding. A high surrogate still waiting can no
    // longer get its other half, so it is settled first.
    void Byte(char c) {
        Flush();
        m_text += c;
    }

    void Unit(char32_t unit) {
        if (unit >= 0xDC00 && unit <= 0xDFFF && m_highSurrogate != 0) {
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            Code(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
            m_highSurrogate = 0;
            return;
        }
        Flush();
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            // Nothing is written yet: the next unit decides whether this becomes a pair or a '?'.
            m_highSurrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            m_text += '?';
        } else {
            Code(unit);
        }
    }

    // Must be the last call: it settles a waiting half and moves the text out of the builder.
    std::string Finish() {
        Flush();
        return std::move(m_text);
    }

private:
    void Flush() {
        if (m_highSurrogate != 0) {
            m_text += '?';
            m_highSurrogate = 0;
        }
    }

    // Writes one code point as one to four UTF-8 bytes; 0xE9, for example, takes the second branch
    // and becomes C3 A9.
    void Code(char32_t code) {
        if (code < 0x80) {
            m_text += static_cast<char>(code);
        } else if (code < 0x800) {
            m_text += static_cast<char>(0xC0 | code >> 6);
            m_text += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            m_text += static_cast<char>(0xE0 | code >> 12);
            m_text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            m_text += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            m_text += static_cast<char>(0xF0 | code >> 18);
            m_text += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            m_text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            m_text += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string m_text;
    char32_t m_highSurrogate = 0;
};

std::string Utf16LeToUtf8(std::string_view bytes) {
    CUtf8Builder text;
    // The bound i + 1 leaves out an odd last byte instead of reading past the end.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        text.Unit(static_cast<unsigned char>(bytes[i]) |
                  static_cast<char32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    }
    return text.Finish();
}

// Reads the digits of a Wine escape: at most maxDigits of the given base from pos on.
char32_t EscapeNumber(std::string_view text, size_t& pos, unsigned base, size_t maxDigits) {
    char32_t number = 0;
    // Stops early at a character that is no digit of the base and leaves pos on it. With no digit
    // at all the number is 0.
    for (size_t digits = 0; digits < maxDigits && pos < text.size(); ++digits, ++pos) {
        const int digit = HexDigitValue(text[pos]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            break;
        }
        number = number * base + static_cast<char32_t>(digit);
    }
    return number;
}

// Wine's escapes: C's letters, \xHHHH and octal \OOO give code units, any other character
// after a backslash stands for itself.
bool ParseWineQuoted(std::string_view text, size_t& pos, char delimiter, std::string& out) {
    CUtf8Builder result;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == delimiter) {
            // out is set only here, so a text without its closing delimiter leaves it as it was.
            out = result.Finish();
            return true;
        }
        if (c != '\\') {
            result.Byte(c);
            continue;
        }
        if (pos >= text.size()) {
            return false;
        }
        const char escaped = text[pos++];
        if (const size_t letter = kEscapeLetters.find(escaped); letter != std::string_view::npos) {
            result.Unit(static_cast<unsigned char>(kEscapedControls[letter]));
        } else if (escaped == 'x') {
            // A character beyond 0xFFFF arrives as two escapes in a row, such as \xd83d\xde00,
            // which the builder joins.
            result.Unit(EscapeNumber(text, pos, 16, 4));
        } else if (escaped >= '0' && escaped <= '7') {
            // The first octal digit has already been consumed; stepping back makes it one of the
            // three, so \101 gives 65.
            --pos;
            result.Unit(EscapeNumber(text, pos, 8, 3));
        } else {
            result.Byte(escaped);
        }
    }
    return false;
}

// Our escapes: \\ and \" in texts, and \n and \r, which only names need.
bool ParseRegeditQuoted(std::string_view text, size_t& pos, std::string& out) {
    out.clear();
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size()) {
            return false;
        }
        switch (text[pos++]) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            // An unknown escape fails the whole text, so its line gets counted as passed over and
            // is not altered silently.
            return false;
        }
    }
    return false;
}

// A quoted text from just after its opening quote; pos ends after the closing one.
bool ParseQuoted(std::string_view text, size_t& pos, Dialect dialect, std::string& out) {
    return dialect == Dialect::Wine ? ParseWineQuoted(text, pos, '"', out)
                                    : ParseRegeditQuoted(text, pos, out);
}

bool IsWideTextType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// "hex:", "hex(N):" with its list, continued over the following lines while a line ends in a
// backslash.
bool ParseHexData(std::string_view data, CLineReader& lines, DWORD& type, std::string& bytes) {
    if (data.starts_with("hex:")) {
        type = REG_BINARY;
        data.remove_prefix(4);
    } else {
        // In "hex(2):" the closing pair is found at index 5, so the type is the one digit from
        // index 4.
        const size_t close = data.find("):");
        if (!data.starts_with("hex(") || close == std::string_view::npos ||
            !ParseHexNumber(data.substr(4, close - 4), type)) {
            return false;
        }
        data.remove_prefix(close + 2);
    }
    std::string list(TrimRight(data));
    std::string_view next;
    // The following lines are taken from the caller's reader, so they are not parsed again as
    // lines of their own. If the text ends after a backslash, that backslash stays in the list and
    // makes it fail.
    while (list.ends_with('\\') && lines.Next(next)) {
        list.pop_back();
        list += TrimRight(TrimLeft(next));
    }
    return ParseHexList(list, bytes);
}

// One value line; false when it does not parse. wideTexts: the bytes of texts in hex form are
// UTF-16LE.
bool ParseValue(std::string_view line, CLineReader& lines, Dialect dialect, bool wideTexts,
                RegValue& value) {
    size_t pos = 1;
    // The caller passes no empty line, so front() is valid. After '@' the name stays empty, which
    // marks the key's default value.
    if (line.front() == '"') {
        if (!ParseQuoted(line, pos, dialect, value.name)) {
            return false;
        }
    } else if (line.front() != '@') {
        return false;
    }
    std::string_view data = TrimLeft(line.substr(pos));
    if (!data.starts_with('=')) {
        return false;
    }
    data = TrimRight(TrimLeft(data.substr(1)));

    // Wine's form for a quoted text with an explicit type: str(2):"..." sets the type to 2 and
    // leaves the quoted part for the shared code below.
    if (dialect == Dialect::Wine && data.starts_with("str(")) {
        const size_t close = data.find("):");
        if (close == std::string_view::npos ||
            !ParseHexNumber(data.substr(4, close - 4), value.type)) {
            return false;
        }
        data.remove_prefix(close + 2);
    } else if (data.starts_with('"')) {
        value.type = REG_SZ;
    } else if (data.starts_with("dword:")) {
        DWORD number = 0;
        if (!ParseHexNumber(data.substr(6), number)) {
            return false;
        }
        value.type = REG_DWORD;
        value.data = LittleEndian32(number);
        return true;
    } else {
        if (!ParseHexData(data, lines, value.type, value.data)) {
            return false;
        }
        // Only text types are converted; other types keep their bytes exactly. A zero unit becomes
        // a single zero byte, so terminators survive.
        if (wideTexts && IsWideTextType(value.type)) {
            value.data = Utf16LeToUtf8(value.data);
        }
        return true;
    }

    pos = 1;
    // Anything left after the closing quote refuses the line.
    if (!data.starts_with('"') || !ParseQuoted(data, pos, dialect, value.data) ||
        pos != data.size()) {
        return false;
    }
    // The quoted form leaves out the terminating zero, but stored texts carry it; IsQuotableText
    // relies on that when writing.
    value.data += '\0';
    return true;
}

// The key a section header names, created when missing; null when the header does not parse
// or names another hive.
CRegKey* ParseSection(std::string_view line, Dialect dialect, std::string_view rootName,
                      CRegKey& root) {
    std::string path;
    if (dialect == Dialect::Wine) {
        // What follows the name is the key's timestamp.
        size_t pos = 1;
        // Unescaping comes before splitting, since this dialect doubles the backslashes between
        // key names.
        if (!ParseWineQuoted(line, pos, ']', path)) {
            return nullptr;
        }
    } else {
        // The last bracket is the closing one, so a key name may itself contain ']'. Only blanks
        // may follow it.
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos || !TrimLeft(line.substr(close + 1)).empty()) {
            return nullptr;
        }
        path = line.substr(1, close - 1);
    }
    std::vector<std::string> parts;
    // A trailing backslash would stand for a last key without a name.
    if (path.empty() || path.ends_with('\\') || !SplitKeyPath(path, parts)) {
        return nullptr;
    }
    auto part = parts.begin();
    // Regedit's first part is the hive, which is checked and dropped:
    // [HKEY_CURRENT_USER\Software\A] walks to Software, then A. The hive alone gives root itself.
    if (dialect == Dialect::Regedit) {
        if (!SameName(*part, rootName)) {
            return nullptr;
        }
        ++part;
    }
    // Checked before any key is added, so a header that is too deep leaves no partial branch in
    // the tree.
    if (static_cast<size_t>(parts.end() - part) > kMaxKeyDepth) {
        return nullptr;
    }
    CRegKey* key = &root;
    for (; part != parts.end(); ++part) {
        key = key->AddSubKey(*part).get();
    }
    return key;
}

void AppendHex(std::string& out, unsigned char byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// The counterpart of ParseRegeditQuoted: each escape written here must be one that it reads, or
// the saved line would be passed over on the next load.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    out += '"';
}

// A text that reads back as the same bytes from "...": one terminating zero, and no zero or
// line break before it.
bool IsQuotableText(const RegValue& value) {
    // The first zero or line break must be the final byte: "ab" plus its zero has it at 2, which
    // is size - 1, while a zero inside the text is found earlier and sends the value to hex form.
    // The length 3 is given because the literal itself begins with a zero.
    return value.type == REG_SZ && value.data.ends_with('\0') &&
           value.data.find_first_of(std::string_view("\0\n\r", 3)) == value.data.size() - 1;
}

void AppendValue(std::string& out, const RegValue& value) {
    size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    if (IsQuotableText(value)) {
        // The terminating zero is cut off, as ParseValue adds it again.
        AppendQuoted(out, std::string_view(value.data).substr(0, value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        out += "dword:";
        // Counts from index 3 down to 0, as dword: puts the highest byte first: 78 56 34 12 is
        // written as 12345678.
        for (size_t i = 4; i-- > 0;) {
            AppendHex(out, static_cast<unsigned char>(value.data[i]));
        }
    } else {
        if (value.type == REG_BINARY) {
            out += "hex:";
        } else {
            std::string digits;
            // Takes the lowest digit first and inserts at the front. The empty test makes the loop
            // run at least once, so type 0 is written as "hex(0):".
            for (DWORD type = value.type; digits.empty() || type != 0; type >>= 4) {
                digits.insert(digits.begin(), kHexDigits[type & 0xF]);
            }
            out += "hex(" + digits + "):";
        }
        for (size_t i = 0; i < value.data.size(); ++i) {
            if (i > 0) {
                out += ',';
                // The break comes after a comma, so no byte is split and the joined list needs no
                // repair on reading.
                if (out.size() - lineStart >= kHexLineWidth) {
                    out += "\\\n  ";
                    // The new line begins after the line feed, so its two blanks of indent count
                    // towards the width.
                    lineStart = out.size() - 2;
                }
            }
            AppendHex(out, static_cast<unsigned char>(value.data[i]));
        }
    }
    out += '\n';
}

// Writes a key before its subkeys and hands down the growing path, since each section header
// spells out the whole path. A root without values gets no section; an empty key below it does.
void AppendKey(std::string& out, const CRegKey& key, const std::string& path, bool isRoot) {
    if (!isRoot || !key.Values().empty()) {
        out += "\n[" + path + "]\n";
        for (const RegValue& value : key.Values()) {
            AppendValue(out, value);
        }
    }
    for (const auto& subKey : key.SubKeys()) {
        AppendKey(out, *subKey, path + '\\' + subKey->Name(), false);
    }
}

// Missing and Failed are kept apart because a missing file may be created later, while one that
// failed to open or read must not be overwritten.
enum class ReadResult { Missing, Read, Failed };

// The whole content of path. Opened without blocking, so that a pipe in the file's place
// cannot stall the start; anything but a regular file counts as failed.
ReadResult ReadFileBytes(const std::string& path, std::string& bytes) {
    CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        // ENOTDIR means that a part of the path is no folder, so the file cannot exist either.
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ReadResult::Failed;
    }
    try {
        bytes.clear();
        char chunk[65536];
        while (true) {
            const ssize_t got = ::read(file.Get(), chunk, sizeof chunk);
            if (got == 0) {
                return ReadResult::Read;
            }
            if (got < 0) {
                // A signal interrupted the call before any data came; reading simply goes on.
                if (errno == EINTR) {
                    continue;
                }
                return ReadResult::Failed;
            }
            bytes.append(chunk, static_cast<size_t>(got));
        }
    } catch (const std::exception&) {
        // Too large to hold.
        return ReadResult::Failed;
    }
}

bool WriteAtomically(const std::string& path, const std::string& text) {
    std::error_code error;
    const fs::path target(path);
    if (target.has_parent_path()) {
        // The error is not looked at: whether the save succeeded rests on the replacement alone.
        fs::create_directories(target.parent_path(), error);
    }
    return ReplaceFileContents(path, reinterpret_cast<const uint8_t*>(text.data()), text.size()) ==
           FileReplaceResult::Replaced;
}

} // namespace

RegTextReport ParseRegText(std::string_view text, std::string_view rootName, CRegKey& root) {
    RegTextReport report;
    std::string decoded;
    bool wideTexts = false;
    if (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    } else if (text.starts_with(kUtf16LeBom)) {
        text.remove_prefix(kUtf16LeBom.size());
        // A last odd byte is half a character: what it held is lost.
        report.linesPassedOver += text.size() % 2;
        decoded = Utf16LeToUtf8(text);
        // The lines and views below point into decoded, which is why it is declared at function
        // level and must not change from here on.
        text = decoded;
        wideTexts = true;
    }
    CLineReader lines(text);
    std::string_view line;
    if (!lines.Next(line)) {
        return report;
    }
    Dialect dialect = Dialect::Regedit;
    // The header has to be the very first line; only blanks after it are tolerated.
    const std::string_view header = TrimRight(line);
    if (header == kWineHeader) {
        dialect = Dialect::Wine;
        // Wine's hex lists hold texts as UTF-16 units even though the file itself is not UTF-16.
        wideTexts = true;
    } else if (header != kRegeditHeader && header != kRegedit4Header) {
        return report;
    }
    report.isRegistry = true;
    CRegKey* key = nullptr;
    while (lines.Next(line)) {
        line = TrimLeft(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            // A header that does not parse sets key to null, so the values under it are counted as
            // passed over and do not land in the previous section's key.
            key = ParseSection(TrimRight(line), dialect, rootName, root);
            report.linesPassedOver += key == nullptr;
            continue;
        }
        RegValue value;
        if (key != nullptr && ParseValue(line, lines, dialect, wideTexts, value)) {
            // Reached only after the whole value has parsed, so a half-read one never touches the
            // key.
            key->SetValue(value.name, value.type, std::move(value.data));
        } else {
            ++report.linesPassedOver;
        }
    }
    return report;
}

std::string FormatRegText(const CRegKey& root, std::string_view rootName) {
    // With this header and no byte-order mark, loading does no UTF-16 conversion, so hex texts
    // come back byte for byte.
    std::string out(kRegeditHeader);
    out += '\n';
    AppendKey(out, root, std::string(rootName), true);
    return out;
}

RegFileContent LoadRegFile(const std::string& path, std::string_view rootName) {
    // The root is made before anything is read, so each return below carries one.
    RegFileContent content{
        std::make_shared<CRegKey>(std::string(rootName)), RegFileState::Missing, {}};
    std::string bytes;
    switch (ReadFileBytes(path, bytes)) {
    case ReadResult::Missing:
        return content;
    case ReadResult::Failed:
        content.state = RegFileState::Unopenable;
        return content;
    case ReadResult::Read:
        break;
    }
    // What did parse stays in the root even when the file turns out to be damaged.
    const RegTextReport report = ParseRegText(bytes, rootName, *content.root);
    // An empty file holds nothing to lose.
    const bool blank = bytes.find_first_not_of(" \t\r\n") == std::string::npos;
    if ((report.isRegistry && report.linesPassedOver == 0) || blank) {
        content.state = RegFileState::Read;
    } else {
        content.state = RegFileState::Damaged;
        // The bytes are moved only now, after parsing and the blank test have used them.
        content.original = std::move(bytes);
    }
    return content;
}

bool SaveRegFile(const std::string& path, std::string_view rootName, const CRegKey& root) {
    return WriteAtomically(path, FormatRegText(root, rootName));
}

std::string KeepAsideRegFile(const std::string& path, std::string_view bytes) {
    // The copy is as private as the file it stands for.
    struct stat info {};
    // When path cannot be examined, the copy is open to its owner only.
    const mode_t mode = ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0600;
    constexpr int kMaxTries = 1000;
    for (int i = 0; i < kMaxTries; ++i) {
        std::string name = path + ".bad";
        if (i > 0) {
            name += '.' + std::to_string(i);
        }
        // O_EXCL makes creating the file and testing that the name is free one step. The mode
        // stays 0600 until fchmod sets the final one.
        CFileDescriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (file.Get() < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return {};
        }
        // Synced: the file it stands for is replaced right after, and only this copy remains.
        bool kept =
            ::fchmod(file.Get(), mode) == 0 &&
            WriteFully(file.Get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
            ::fsync(file.Get()) == 0;
        // close comes first in the condition so that it runs even after an earlier failure; its
        // own result counts too, since a write error may show only there.
        kept = ::close(file.Release()) == 0 && kept;
        // An incomplete copy is removed, so that it cannot pass for the kept original.
        if (!kept) {
            ::unlink(name.c_str());
            return {};
        }
        return name;
    }
    // Reached when ".bad" and ".bad.1" to ".bad.999" are all taken.
    return {};
}

} // namespace reg
