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
// Opens the name itself, never what a symbolic link of that name leads to.
inline constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000u;
// Lets OPEN_EXISTING open a folder, for reading, to hold it (LockFileEx).
inline constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000u;

inline constexpr DWORD LOCKFILE_FAIL_IMMEDIATELY = 0x1;
inline constexpr DWORD LOCKFILE_EXCLUSIVE_LOCK = 0x2;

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

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;

// Opens or creates a file. INVALID_HANDLE_VALUE on failure. A desired
// access of 0 opens an existing file only to ask about it, which needs no
// permission to read it. A file it creates is its caller's, readable by all
// and writable by its owner, less what the process's file mask takes away.
HANDLE CreateFile(const std::string& fileName, DWORD desiredAccess, DWORD shareMode,
                  DWORD creationDisposition, DWORD flagsAndAttributes);

// Opens the file that `original` has open once more, with an access and a
// position of its own: the same file, whatever its name leads to now.
HANDLE ReOpenFile(HANDLE original, DWORD desiredAccess, DWORD shareMode, DWORD flagsAndAttributes);

// Reads up to `count` bytes; reading at the end is success with 0 bytes.
bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead);

// Reads up to `count` bytes at `offset` from the file's start, neither
// using nor moving the file position, as ReadFile with an offset does for
// a file opened for overlapped reading. Fewer bytes only at the end of the
// file; at or past the end it is success with 0 bytes.
bool ReadFileAt(HANDLE file, void* buffer, DWORD count, std::int64_t offset, DWORD* bytesRead);

// Writes `count` bytes; `bytesWritten` may be fewer when the disk fills.
bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten);

bool GetFileSizeEx(HANDLE file, std::int64_t* size);

// Moves the file position; `newPosition` may be null.
bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD moveMethod);

// Cuts or extends the file to its current position.
bool SetEndOfFile(HANDLE file);

bool CloseHandle(HANDLE file);

// Writes everything the system holds of the file to its disk.
bool FlushFileBuffers(HANDLE file);

// Has the system start writing `length` bytes of the file from `offset` to
// its disk now, without waiting for them, so that a FlushFileBuffers at the
// end finds little left to wait for. Not a Windows call: the file system of
// this host writes back late unless asked.
bool StartWritingBack(HANDLE file, std::int64_t offset, std::int64_t length);

// Gives the file `existingFileName` the name `newFileName`, replacing a
// file of that name with MOVEFILE_REPLACE_EXISTING (else ERROR_ALREADY_EXISTS).
// With MOVEFILE_WRITE_THROUGH it returns once the new name is on disk.
bool MoveFileEx(const std::string& existingFileName, const std::string& newFileName, DWORD flags);

bool DeleteFile(const std::string& fileName);

// The file's attributes, or INVALID_FILE_ATTRIBUTES with the last error set.
DWORD GetFileAttributes(const std::string& fileName);

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);

// Takes a lock on the whole file, shared or with LOCKFILE_EXCLUSIVE_LOCK
// exclusive, advisory to every other open of it; with
// LOCKFILE_FAIL_IMMEDIATELY a lock another open holds fails it with
// ERROR_LOCK_VIOLATION instead of waiting. Closing the handle releases it.
bool LockFileEx(HANDLE file, DWORD flags);
bool UnlockFileEx(HANDLE file);

// Gives the open file `file` the permissions of the existing file
// `modelFileName` through its handle: the permission bits, less the
// set-user-ID, set-group-ID and sticky bits, and, where the caller may hand
// files to others, the owner and the group. A symbolic link of that name is
// not followed: ERROR_ACCESS_DENIED, as for anything that is no file;
// ERROR_FILE_NOT_FOUND when there is nothing of that name.
bool SetFileSecurityFrom(const std::string& modelFileName, HANDLE file);

}  // namespace platform
