/*
 * Wraps the raw registry calls in typed reads and writes. Both typed reads go through QueryBytes,
 * then check the type, and leave their output untouched on failure.
 */
#include "RegValues.h"

#include "ByteOrder.h"

#include <algorithm>

namespace reg {

bool QueryBytes(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data) {
    DWORD size = 0;
    for (;;) {
        data.resize(size);
        const LONG status = RegQueryValueExA(key, name, nullptr, &type,
                                             data.empty() ? nullptr : data.data(), &size);
        // The first call passes no buffer, so it succeeds and merely reports the size: a 5-byte
        // value gives 5 > 0 and a second round with 5 bytes. An empty value is done at once, and
        // ERROR_MORE_DATA retries with the size just reported.
        if (status == ERROR_SUCCESS && size <= data.size()) {
            data.resize(size);
            return true;
        }
        if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
            return false;
        }
    }
}

bool QueryString(HKEY key, const char* name, std::string& text) {
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!QueryBytes(key, name, type, data) || type != REG_SZ) {
        return false;
    }
    const auto end = std::find(data.begin(), data.end(), BYTE{0});
    text.assign(data.begin(), end);
    return true;
}

bool QueryDword(HKEY key, const char* name, uint32_t& value) {
    DWORD type = 0;
    std::vector<BYTE> data;
    int32_t word = 0;
    if (!QueryBytes(key, name, type, data) || type != REG_DWORD || data.size() != 4 ||
        !ReadLe32(data.data(), data.size(), 0, word)) {
        return false;
    }
    value = static_cast<uint32_t>(word);
    return true;
}

LONG SetString(HKEY key, const char* name, const std::string& text) {
    // The size counts the zero that c_str() guarantees, so "abc" is stored as 4 bytes.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

LONG SetDword(HKEY key, const char* name, uint32_t value) {
    BYTE bytes[4];
    StoreLe32(bytes, value);
    return RegSetValueExA(key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

} // namespace reg
