#pragma once

#include "RegTypes.h"
#include "RegistryHives.h"

#include <cstdint>

// The registry calls the window code makes, with their Win32 meaning:
// - HKEY_CURRENT_USER is kept in a file of the user's configuration, read at first use and
//   rewritten whole (atomically) when the last open handle of the hive is closed after a
//   change (a change while none is open, through the predefined handle, at once), when
//   SetRegistryFiles moves away from it, and at the end of the program;
//   HKEY_LOCAL_MACHINE is a Wine prefix's system.reg, read only. Where they are: RegistryHives.h,
//   or SetRegistryFiles.
// - The user's file is never lost: one that is no registry file, or of which some lines could
//   not be read, is copied beside it (user.reg.bad, see RegFile.h) before the first write;
//   one that exists but cannot be opened keeps the hive in memory only until the files are
//   set anew: changes succeed and are seen by this process, and the file is never touched.
// - Key paths use backslashes; key and value names compare without regard to ASCII case.
// - Values keep their type and their exact bytes; a text is stored as the bytes given, so its
//   terminating zero is there only when the caller's size counted it.
// - Under HKEY_LOCAL_MACHINE, a key below "Software\" that is missing is looked up below
//   "Software\Wow6432Node\", the view a 32-bit program has.
// - Beyond Win32's codes: ERROR_INVALID_HANDLE for a handle that is not open,
//   ERROR_KEY_DELETED for a handle whose key was deleted, ERROR_INVALID_PARAMETER for a
//   missing out-argument or a malformed path.
// One thread only, like the window code that calls it.
namespace reg {

inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Opens an existing key. An empty or null subKey opens key itself again.
LONG RegOpenKeyA(HKEY key, const char* subKey, HKEY* result);

// Opens a key, creating it and the keys on its way when missing. Creating fails with
// ERROR_ACCESS_DENIED under HKEY_LOCAL_MACHINE, and with ERROR_INVALID_PARAMETER for a name
// with a line break or a key deeper than kMaxKeyDepth, which the hive's file could not hold.
LONG RegCreateKeyA(HKEY key, const char* subKey, HKEY* result);

// Reports the value's type into *type and its size into *size (both optional) and copies its
// bytes into data when given. A buffer smaller than the value fails with ERROR_MORE_DATA,
// *size then being the size needed. A null or empty name is the key's default value.
LONG RegQueryValueExA(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);

// Stores exactly size bytes of data under name with the given type; a value that exists
// keeps its place in the enumeration.
LONG RegSetValueExA(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);

// The value at index in the order of creation: its name (with a terminating zero, *nameSize
// being the buffer's size in and the name's length out), type and bytes, as RegQueryValueExA
// reports them. ERROR_NO_MORE_ITEMS past the last value. ERROR_MORE_DATA when the name or the
// data does not fit: then nothing is copied, *nameSize is the buffer size the name needs (its
// length and the zero) when the name is what does not fit, and *size the size of the data.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* reserved, DWORD* type,
                   BYTE* data, DWORD* size);

// Deletes subKey with its values. As on Windows, a key that has subkeys is refused with
// ERROR_ACCESS_DENIED; an empty subKey (the key itself) with ERROR_INVALID_PARAMETER.
LONG RegDeleteKeyA(HKEY key, const char* subKey);

// Closes the handle; the last one of its hive writes the hive's changes to its file. A write
// that fails keeps the changes in memory and still succeeds, as the lazy flush of Windows does.
LONG RegCloseKey(HKEY key);

// Points the two hives at these files; each is read anew at its next use, and every handle
// opened before is closed. Changes not yet written go to the files used so far first.
void SetRegistryFiles(const RegistryFiles& files);
// The files in use: those set last, else the default locations of this process's environment.
RegistryFiles GetRegistryFiles();

} // namespace reg
