/*
 * Implements the Windows file calls over POSIX descriptors: a HANDLE is the descriptor itself.
 * Every Windows path passes through HostPathOf first, and PathUse tells it whether the file must
 * already exist. A failing call leaves a Windows error code through SetLastError, either mapped
 * from errno or chosen for the case, and returns false or INVALID_HANDLE_VALUE. Reads, writes and
 * locks retry on EINTR. Renames flush their folder for write-through, and SetFileSecurityFrom
 * copies owner and mode from an existing file.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host_path.h"

namespace platform {

namespace {

// What a file the program creates allows: reading to all, writing to its
// owner, less what the process's file mask takes away.
constexpr mode_t kNewFileMode = 0644;

// The permission bits a file hands on to the one that replaces it: never
// the set-user-ID, set-group-ID or sticky bit.
constexpr mode_t kHandedOnBits = 0777;

bool FailWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return false;
}

int FileDescriptor(HANDLE file) { return static_cast<int>(file); }

// HostPathOf for the file routines: false with the last error set when the
// path cannot be mapped.
bool MapPath(const std::string& windowsPath, PathUse use, std::string& hostPath) {
  const DWORD error = HostPathOf(windowsPath, use, hostPath);
  if (error == ERROR_SUCCESS) return true;
  SetLastError(error);
  return false;
}

// Windows has no mode bits. A folder reports only the folder attribute, and a file with no write
// bit for owner, group or others counts as read-only.
DWORD AttributesOf(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_ATTRIBUTE_READONLY
                                                               : FILE_ATTRIBUTE_NORMAL;
}

// Makes the names in the folder of `hostPath` durable.
bool FlushFolderOf(const std::string& hostPath) {
  const std::size_t separator = hostPath.find_last_of('/');
  // A path with no slash lies in the current folder, and one whose only slash comes first lies in
  // the root: "/a" flushes "/", and "a/b/c" flushes "a/b".
  const std::string folder = separator == std::string::npos ? "."
                             : separator == 0             ? "/"
                                                          : hostPath.substr(0, separator);
  const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return FailWithErrno();
  const bool flushed = fsync(descriptor) == 0 || FailWithErrno();
  close(descriptor);
  return flushed;
}

// Renames one host path to another; `replace` allows an existing target.
bool Rename(const std::string& from, const std::string& to, bool replace, bool writeThrough) {
  // rename replaces an existing target silently, while renameat2 with RENAME_NOREPLACE fails with
  // EEXIST, which becomes ERROR_ALREADY_EXISTS.
  const int result = replace ? rename(from.c_str(), to.c_str())
                             : renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0) {
    SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
    return false;
  }
  // The new name is durable only once its folder is flushed; without write-through the call
  // returns as soon as the rename is done.
  return !writeThrough || FlushFolderOf(to);
}

}  // namespace

HANDLE CreateFile(const std::string& fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                  DWORD creationDisposition, DWORD flagsAndAttributes) {
  // Only these dispositions may create the file, so only they map the path for creation.
  const bool mayCreate = creationDisposition == CREATE_NEW || creationDisposition == CREATE_ALWAYS ||
                         creationDisposition == OPEN_ALWAYS;
  std::string hostPath;
  if (!MapPath(fileName, mayCreate ? PathUse::Create : PathUse::Existing, hostPath)) return INVALID_HANDLE_VALUE;

  int flags = O_CLOEXEC;
  const bool read = (desiredAccess & GENERIC_READ) != 0;
  const bool write = (desiredAccess & GENERIC_WRITE) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // Asking for no access with OPEN_EXISTING gives an O_PATH descriptor, which names the file
  // without read or write rights; the switch adds nothing for that disposition.
  if (desiredAccess == 0 && creationDisposition == OPEN_EXISTING) flags = O_CLOEXEC | O_PATH;
  // With O_NOFOLLOW, a symbolic link as the last path component is not followed.
  if ((flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0) flags |= O_NOFOLLOW;
  switch (creationDisposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }

  struct stat before {};
  // The stat before opening tells whether the file existed, which decides the last error on
  // success. It also catches a folder, which needs its own flags.
  const bool existed = stat(hostPath.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    // A folder is no file to open, but it can be held, to lock it.
    if ((flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) == 0 || creationDisposition != OPEN_EXISTING) {
      SetLastError(ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    // This replaces every flag set above, O_PATH and O_NOFOLLOW included.
    flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  }
  const int descriptor = open(hostPath.c_str(), flags, kNewFileMode);
  if (descriptor < 0) {
    // EEXIST comes from CREATE_NEW's O_CREAT | O_EXCL and becomes ERROR_FILE_EXISTS, unlike the
    // rename's ERROR_ALREADY_EXISTS.
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // Windows reports that an existing file was opened or replaced.
  SetLastError(existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS)
                   ? ERROR_ALREADY_EXISTS
                   : ERROR_SUCCESS);
  return descriptor;
}

bool ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead) {
  ssize_t result;
  do {
    result = read(FileDescriptor(file), buffer, count);
  } while (result < 0 && errno == EINTR);
  // On failure *bytesRead is 0. A short count is passed on as it is, and 0 with success means the
  // end.
  if (bytesRead != nullptr) *bytesRead = result < 0 ? 0 : static_cast<DWORD>(result);
  return result >= 0 || FailWithErrno();
}

bool ReadFileAt(HANDLE file, void* buffer, DWORD count, std::int64_t offset, DWORD* bytesRead) {
  auto* bytes = static_cast<char*>(buffer);
  DWORD read = 0;
  // A read may return fewer bytes than asked before the end (a signal, a
  // file on a network); only 0 means the end.
  while (read < count) {
    // pread leaves the descriptor's file position alone, so reads through ReadFile on the same
    // handle are unaffected.
    const ssize_t result = pread(FileDescriptor(file), bytes + read, count - read, offset + read);
    if (result < 0) {
      if (errno == EINTR) continue;
      if (bytesRead != nullptr) *bytesRead = read;
      return FailWithErrno();
    }
    // At the end, the call succeeds with fewer bytes than asked, so the caller compares *bytesRead
    // with count.
    if (result == 0) break;
    read += static_cast<DWORD>(result);
  }
  if (bytesRead != nullptr) *bytesRead = read;
  return true;
}

bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten) {
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD written = 0;
  while (written < count) {
    // write may take fewer bytes than asked; the loop goes on from where it stopped, at the
    // position the descriptor keeps.
    const ssize_t result = write(FileDescriptor(file), bytes + written, count - written);
    if (result < 0) {
      if (errno == EINTR) continue;
      if (bytesWritten != nullptr) *bytesWritten = written;
      return FailWithErrno();
    }
    written += static_cast<DWORD>(result);
  }
  if (bytesWritten != nullptr) *bytesWritten = written;
  return true;
}

bool GetFileSizeEx(HANDLE file, std::int64_t* size) {
  struct stat status {};
  if (fstat(FileDescriptor(file), &status) != 0) return FailWithErrno();
  *size = status.st_size;
  return true;
}

bool SetFilePointerEx(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD moveMethod) {
  const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  const off_t result = lseek(FileDescriptor(file), distance, whence);
  if (result < 0) return FailWithErrno();
  if (newPosition != nullptr) *newPosition = result;
  return true;
}

bool SetEndOfFile(HANDLE file) {
  // Cuts or extends the file to the current position; lseek by 0 from SEEK_CUR reads that position
  // without moving it.
  const off_t position = lseek(FileDescriptor(file), 0, SEEK_CUR);
  if (position < 0 || ftruncate(FileDescriptor(file), position) != 0) return FailWithErrno();
  return true;
}

bool CloseHandle(HANDLE file) {
  // EINTR from close is no failure, because on Linux the descriptor is released regardless, and a
  // retry could close another file.
  if (close(FileDescriptor(file)) != 0 && errno != EINTR) return FailWithErrno();
  return true;
}

bool FlushFileBuffers(HANDLE file) { return fsync(FileDescriptor(file)) == 0 || FailWithErrno(); }

bool StartWritingBack(HANDLE file, std::int64_t offset, std::int64_t length) {
  // Only starts writing the range back and does not wait, so nothing becomes durable here;
  // FlushFileBuffers does that.
  return sync_file_range(FileDescriptor(file), offset, length, SYNC_FILE_RANGE_WRITE) == 0 || FailWithErrno();
}

bool MoveFileEx(const std::string& existingFileName, const std::string& newFileName, DWORD flags) {
  std::string from;
  std::string to;
  if (!MapPath(existingFileName, PathUse::Existing, from) || !MapPath(newFileName, PathUse::Create, to)) {
    return false;
  }
  return Rename(from, to, (flags & MOVEFILE_REPLACE_EXISTING) != 0, (flags & MOVEFILE_WRITE_THROUGH) != 0);
}

bool DeleteFile(const std::string& fileName) {
  std::string hostPath;
  if (!MapPath(fileName, PathUse::Existing, hostPath)) return false;
  struct stat status {};
  // lstat does not follow a link, so a link to a folder is unlinked like a file, while a real
  // folder is refused with ERROR_ACCESS_DENIED.
  if (lstat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return unlink(hostPath.c_str()) == 0 || FailWithErrno();
}

DWORD GetFileAttributes(const std::string& fileName) {
  std::string hostPath;
  if (!MapPath(fileName, PathUse::Existing, hostPath)) return INVALID_FILE_ATTRIBUTES;
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) {
    FailWithErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(status);
}

HANDLE ReOpenFile(HANDLE original, DWORD desiredAccess, DWORD /*shareMode*/, DWORD /*flagsAndAttributes*/) {
  const bool read = (desiredAccess & GENERIC_READ) != 0;
  const bool write = (desiredAccess & GENERIC_WRITE) != 0;
  const int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  // The descriptor's entry leads to the open file itself, not to a name.
  const std::string self = "/proc/self/fd/" + std::to_string(FileDescriptor(original));
  // The new descriptor has its own file position and its own access, apart from the original's.
  const int descriptor = open(self.c_str(), flags);
  if (descriptor < 0) {
    FailWithErrno();
    return INVALID_HANDLE_VALUE;
  }
  return descriptor;
}

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  struct stat status {};
  if (fstat(FileDescriptor(file), &status) != 0) return FailWithErrno();
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  const auto index = static_cast<std::uint64_t>(status.st_ino);
  information->dwFileAttributes = AttributesOf(status);
  // The device number is folded to 32 bits by xoring its halves, and the inode number is split
  // into high and low halves.
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return true;
}

bool LockFileEx(HANDLE file, DWORD flags) {
  const int operation = ((flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? LOCK_EX : LOCK_SH) |
                        ((flags & LOCKFILE_FAIL_IMMEDIATELY) != 0 ? LOCK_NB : 0);
  // flock locks the whole file and belongs to the open file description, so another handle to the
  // same file in this process can conflict with it.
  while (flock(FileDescriptor(file), operation) != 0) {
    if (errno == EINTR) continue;
    // flock gives EWOULDBLOCK only with LOCKFILE_FAIL_IMMEDIATELY, and it is reported as
    // ERROR_LOCK_VIOLATION.
    if (errno == EWOULDBLOCK) {
      SetLastError(ERROR_LOCK_VIOLATION);
      return false;
    }
    return FailWithErrno();
  }
  return true;
}

bool UnlockFileEx(HANDLE file) { return flock(FileDescriptor(file), LOCK_UN) == 0 || FailWithErrno(); }

bool SetFileSecurityFrom(const std::string& modelFileName, HANDLE file) {
  std::string model;
  if (!MapPath(modelFileName, PathUse::Existing, model)) return false;
  struct stat status {};
  if (lstat(model.c_str(), &status) != 0) return FailWithErrno();
  if (!S_ISREG(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // Only a privileged caller can hand a file to another user; it is no
  // reason to fail.
  if (fchown(FileDescriptor(file), status.st_uid, status.st_gid) != 0 && errno != EPERM) return FailWithErrno();
  // Example: a model with mode 04755 hands on 0755.
  return fchmod(FileDescriptor(file), status.st_mode & kHandedOnBits) == 0 || FailWithErrno();
}

}  // namespace platform
