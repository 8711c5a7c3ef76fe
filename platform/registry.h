#pragma once
// The current user's registry hive in Windows terms, read-only. On Linux the
// hive is the Wine prefix's `user.reg`; it is read when a key is opened.

#include <cstdint>
#include <string>

#include "platform/kernel.h"

namespace platform {

using HKEY = std::uintptr_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// Access rights.
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001;
inline constexpr DWORD KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr DWORD KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr DWORD KEY_NOTIFY = 0x0010;
inline constexpr DWORD KEY_CREATE_LINK = 0x0020;
inline constexpr DWORD KEY_READ = 0x20019;
inline constexpr DWORD KEY_WRITE = 0x20006;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F;

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

// Opens an existing key below `root` (never creates one). Returns
// ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when the hive or the key is missing,
// or ERROR_ACCESS_DENIED when write access is asked of a hive the user may
// not write.
LONG RegOpenKeyEx(HKEY root, const std::string& subKey, DWORD options, DWORD access, HKEY* result);

// Queries a value's type and data. With `data` null only the type and size
// are reported; a buffer smaller than the data gives ERROR_MORE_DATA and the
// size needed. A missing value gives ERROR_FILE_NOT_FOUND.
LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, std::uint8_t* data,
                     DWORD* dataSize);

LONG RegCloseKey(HKEY key);

}  // namespace platform
