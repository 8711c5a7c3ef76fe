#pragma once
// Files by Windows path, in Windows terms: handles, access and creation
// flags, and failures as a false or invalid result with the Windows error
// code in the thread's last error. Linux has no sharing modes; they are
// accepted and not enforced.

#include <cstdint>
#include <string>

#include "platform/kernel.h"

namespace platform {

using HANDLE = std::intptr_t;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;

inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// Identifies a file: the same volume and index mean the same file, under
// whichever names it is reached.
struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes = 0;
  DWORD dwVolumeSerialNumber = 0;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  DWORD nNumberOfLinks = 0;
  DWORD nFileIndexHigh = 0;
  DWORD nFileIndexLow = 0;
};

// One entry of a folder listing.
struct WIN32_FIND_DATA {
  DWORD dwFileAttributes = 0;
  std::string cFileName;
};

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// Opens or creates a file. INVALID_HANDLE_VALUE on failure. A desired
// access of 0 opens an existing file only to ask about it, which needs no
// permission to read it.
HANDLE CreateFile(const std::string& fileName, DWORD desiredAccess, DWORD shareMode,
                  DWORD creationDisposition, DWORD flagsAndAttributes);

// Reads up to `count` bytes; reading at the end is success with 0 bytes.
bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead);

// Writes `count` bytes; `bytesWritten` may be fewer when the disk fills.
bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten);

bool GetFileSizeEx(HANDLE file, std::int64_t* size);

// Moves the file position; `newPosition` may be null.
bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD moveMethod);

// Cuts or extends the file to its current position.
bool SetEndOfFile(HANDLE file);

bool CloseHandle(HANDLE file);

bool DeleteFile(const std::string& fileName);

// The file's attributes, or INVALID_FILE_ATTRIBUTES with the last error set.
DWORD GetFileAttributes(const std::string& fileName);

// The first entry of a folder listing for `fileName`, a path whose last
// component names the entry (no wildcards): found as written or without
// regard to letter case. Needs only the right to list the folder. Returns
// the search's handle for FindClose, or INVALID_HANDLE_VALUE with the last
// error set (ERROR_FILE_NOT_FOUND when the folder has no such entry).
HANDLE FindFirstFile(const std::string& fileName, WIN32_FIND_DATA* findData);
bool FindClose(HANDLE search);

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

}  // namespace platform
