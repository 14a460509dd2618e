#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// An INI file as the manager writes it through Qt's settings (ModOrganizer.ini, a profile's
// settings.ini). A key is named with its section in front ("Settings/mod_directory"); keys of
// [General] stand alone ("gamePath"). Values come unquoted and unescaped as Qt reads them, a
// value stored as @ByteArray(...) as its bytes.
class CMo2Ini {
public:
    struct Entry {
        std::string key;   // "Section/key", or "key" in [General]
        std::string value; // its bytes
        size_t line = 0;   // where it stands, from 1
    };

    // Takes the entries of text, LF or CRLF lines. A line that is no section, no key=value and
    // no comment is passed over, as Qt does.
    void Parse(std::string_view text);

    // The entry of key, compared without regard to ASCII case as on Windows, where the manager
    // runs; the last one when the file has it twice. Null when there is none.
    const Entry* Find(std::string_view key) const;

private:
    std::vector<Entry> m_entries;
};

// A value as Qt stores it, unquoted and unescaped ("\\" a backslash, "\x41" a character);
// "@ByteArray(...)" gives the bytes within. An escape Qt does not know keeps its backslash, so
// that a path typed by hand with single backslashes stays the path.
std::string UnescapeQtValue(std::string_view stored);
