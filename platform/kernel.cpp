/*
 * Implements the kernel services on the C library: a per-thread last-error slot, an
 * errno-to-Windows-code table, a monotonic millisecond tick, a sleep that survives signals, fixed
 * error texts, local time and zone bias, a fixed version report and environment lookup.
 * ErrorFromErrno only translates; storing the code is a separate SetLastError call.
 * GetEnvironmentVariable is the one routine here that sets the last error itself.
 */
#include "platform/kernel.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <unordered_map>

namespace platform {

namespace {

// thread_local, so each thread reads only the code its own calls set; a thread that has set
// nothing sees ERROR_SUCCESS.
thread_local DWORD lastError = ERROR_SUCCESS;

// An errno value and the Windows error code of the same meaning.
struct TErrorPair {
  int Errno;
  DWORD Code;
};

// The errno values of the file routines; any other is an incorrect
// function. A folder where a file is expected is refused access, a busy
// file is a sharing violation, and a full quota a full disk.
constexpr TErrorPair kFileErrors[] = {
    {0, ERROR_SUCCESS},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EROFS, ERROR_WRITE_PROTECT},
    {EBUSY, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {EEXIST, ERROR_FILE_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {EFBIG, ERROR_FILE_TOO_LARGE},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EIO, ERROR_IO_DEVICE},
};

}  // namespace

DWORD GetLastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

// Linear search where the first match wins. errno 0 gives ERROR_SUCCESS, and any errno missing
// from kFileErrors, such as EAGAIN, gives ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int errnoValue) {
  for (const TErrorPair& pair : kFileErrors) {
    if (pair.Errno == errnoValue) return pair.Code;
  }
  return ERROR_INVALID_FUNCTION;
}

// The monotonic clock is not moved by changes to the wall clock. For example, tv_sec 5 and tv_nsec
// 250000000 give 5250. The 64-bit count is cut to 32 bits, so 2^32 ms reads as 0 again.
DWORD GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto milliseconds =
      static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<DWORD>(milliseconds);
}

void Sleep(DWORD milliseconds) {
  // Splits the wait into seconds and nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
  // When a signal interrupts nanosleep, it writes the time still left into `remaining`, so the
  // loop sleeps only for the rest. Any other failure ends the sleep early.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

std::string SystemErrorText(DWORD code) {
  // A function-local static, built once on the first call with thread-safe initialisation. The
  // texts carry no line end.
  static const std::unordered_map<DWORD, std::string> texts = {
      {ERROR_SUCCESS, "The operation completed successfully."},
      {ERROR_INVALID_FUNCTION, "Incorrect function."},
      {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
      {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
      {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
      {ERROR_ACCESS_DENIED, "Access is denied."},
      {ERROR_INVALID_HANDLE, "The handle is invalid."},
      {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
      {ERROR_NO_MORE_FILES, "There are no more files."},
      {ERROR_WRITE_PROTECT, "The media is write protected."},
      {ERROR_SHARING_VIOLATION,
       "The process cannot access the file because it is being used by another process."},
      {ERROR_LOCK_VIOLATION,
       "The process cannot access the file because another process has locked a portion of the file."},
      {ERROR_HANDLE_EOF, "Reached the end of the file."},
      {ERROR_BAD_NETPATH, "The network path was not found."},
      {ERROR_FILE_EXISTS, "The file exists."},
      {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
      {ERROR_DISK_FULL, "There is not enough space on the disk."},
      {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
      {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
      {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
      {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
      {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
      {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
      {ERROR_MORE_DATA, "More data is available."},
      {ERROR_DIRECTORY, "The directory name is invalid."},
      {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
      {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
      {10022, "An invalid argument was supplied."},
      {10091,
       "WSAStartup cannot function at this time because the underlying system it uses to provide network "
       "services is currently unavailable."},
      {10093, "Either the application has not called WSAStartup, or WSAStartup failed."},
  };
  // A code missing from the map gives an empty string, not a generic message.
  const auto found = texts.find(code);
  return found == texts.end() ? std::string() : found->second;
}

// Seconds and milliseconds come from one clock reading, so they agree. tm counts years from 1900
// and months from 0, hence the additions. tm_wday already counts from Sunday as 0, which is how
// wDayOfWeek counts.
void GetLocalTime(SYSTEMTIME& time) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  time.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  time.wDay = static_cast<std::uint16_t>(local.tm_mday);
  time.wHour = static_cast<std::uint16_t>(local.tm_hour);
  time.wMinute = static_cast<std::uint16_t>(local.tm_min);
  time.wSecond = static_cast<std::uint16_t>(local.tm_sec);
  time.wMilliseconds = static_cast<std::uint16_t>(now.tv_nsec / 1000000L);
}

// tm_gmtoff is seconds east of UTC, while the bias is minutes added to local time to reach UTC,
// hence the negation. An offset of +3600 s gives a bias of -60.
bool GetTimeZoneBias(LONG& biasMinutes) {
  const time_t now = ::time(nullptr);
  tm local{};
  if (localtime_r(&now, &local) == nullptr) return false;
  biasMinutes = static_cast<LONG>(-local.tm_gmtoff / 60);
  return true;
}

void GetVersionEx(OSVERSIONINFO& info) {
  // The program behaves as on a current NT-family system.
  info.dwMajorVersion = 10;
  info.dwMinorVersion = 0;
  info.dwPlatformId = VER_PLATFORM_WIN32_NT;
}

// getenv matches the name exactly. On failure `value` is left as it was.
bool GetEnvironmentVariable(const std::string& name, std::string& value) {
  const char* found = std::getenv(name.c_str());
  if (found == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return false;
  }
  value = found;
  return true;
}

}  // namespace platform
