#pragma once

#include <cstdint>

// The registry's Win32 vocabulary. It lives in its own namespace so that the window code can
// call the functions by the names of the calls they stand for without clashing with anything.
namespace reg {

using BYTE = unsigned char;
using DWORD = std::uint32_t;
using LONG = std::int32_t;

// An open key: a number that only the registry layer gives out and understands.
struct HKEY__;
using HKEY = HKEY__*;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

} // namespace reg
