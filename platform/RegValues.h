#pragma once

#include "Registry.h"

#include <cstdint>
#include <string>
#include <vector>

// Typed reads and writes of single values over the registry calls, as the settings use them.
namespace reg {

// The whole value, however long, and its type; false when it is missing or cannot be read.
bool QueryBytes(HKEY key, const char* name, DWORD& type, std::vector<BYTE>& data);

// The text of a REG_SZ value, at any length, up to its terminating zero (or its end when it
// has none); false when the value is missing, cannot be read or is of another type.
bool QueryString(HKEY key, const char* name, std::string& text);

// A REG_DWORD value of exactly four bytes, little-endian.
bool QueryDword(HKEY key, const char* name, uint32_t& value);

// Stores text as a REG_SZ value with its terminating zero.
LONG SetString(HKEY key, const char* name, const std::string& text);

// Stores value as a little-endian REG_DWORD.
LONG SetDword(HKEY key, const char* name, uint32_t value);

} // namespace reg
