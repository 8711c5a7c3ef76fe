#pragma once
// Kernel services in Windows terms: the thread's last error, the tick
// counter, sleeping, system error texts, local time and the time-zone bias.

#include <cstdint>
#include <string>

namespace platform {

using DWORD = std::uint32_t;
using LONG = std::int32_t;

// Windows error codes the program meets; every platform call reports these.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD ERROR_WRITE_PROTECT = 19;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_LOCK_VIOLATION = 33;
inline constexpr DWORD ERROR_HANDLE_EOF = 38;
inline constexpr DWORD ERROR_BAD_NETPATH = 53;
inline constexpr DWORD ERROR_FILE_EXISTS = 80;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_DISK_FULL = 112;
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_FILE_TOO_LARGE = 223;
inline constexpr DWORD ERROR_MORE_DATA = 234;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_IO_DEVICE = 1117;
inline constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// The calling thread's last error, as set by the platform call that failed.
DWORD GetLastError();
void SetLastError(DWORD code);

// The Windows error code for a C library errno value.
DWORD ErrorFromErrno(int errnoValue);

// Milliseconds since an arbitrary start; wraps after 2^32 ms like Windows.
DWORD GetTickCount();

void Sleep(DWORD milliseconds);

// The system's text for a Windows error code, without a trailing line end;
// empty for a code the platform has no text for.
std::string SystemErrorText(DWORD code);

// Broken-down time as Windows reports it.
struct SYSTEMTIME {
  std::uint16_t wYear = 0;
  std::uint16_t wMonth = 0;
  std::uint16_t wDayOfWeek = 0;
  std::uint16_t wDay = 0;
  std::uint16_t wHour = 0;
  std::uint16_t wMinute = 0;
  std::uint16_t wSecond = 0;
  std::uint16_t wMilliseconds = 0;
};

// The present local time.
void GetLocalTime(SYSTEMTIME& time);

// The local time zone's present bias in minutes (UTC = local time + bias),
// daylight saving included. False when the system gives no zone information.
bool GetTimeZoneBias(LONG& biasMinutes);

// The value of the process's environment variable `name` (its name as
// written: Linux tells letter case apart). False with
// ERROR_ENVVAR_NOT_FOUND when the variable is not set.
bool GetEnvironmentVariable(const std::string& name, std::string& value);

// Version of the platform the program runs on, in Windows terms.
struct OSVERSIONINFO {
  DWORD dwMajorVersion = 0;
  DWORD dwMinorVersion = 0;
  DWORD dwPlatformId = 0;
};
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
void GetVersionEx(OSVERSIONINFO& info);

}  // namespace platform
