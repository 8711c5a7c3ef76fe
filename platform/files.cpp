#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/code_page.h"
#include "platform/host_path.h"

namespace platform {

namespace {

bool FailWithErrno() {
  SetLastError(ErrorFromErrno(errno));
  return false;
}

int FileDescriptor(HANDLE file) { return static_cast<int>(file); }

DWORD AttributesOf(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? FILE_ATTRIBUTE_READONLY
                                                               : FILE_ATTRIBUTE_NORMAL;
}

// Whether the entry `name` of the listed folder is a folder; an entry that
// cannot be looked at more closely counts as a file.
bool IsFolderEntry(DIR* folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat status {};
  return fstatat(dirfd(folder), entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

HANDLE CreateFile(const std::string& fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                  DWORD creationDisposition, DWORD /*flagsAndAttributes*/) {
  const bool mayCreate = creationDisposition == CREATE_NEW || creationDisposition == CREATE_ALWAYS ||
                         creationDisposition == OPEN_ALWAYS;
  std::string hostPath;
  if (const DWORD error = HostPathOf(fileName, mayCreate ? PathUse::Create : PathUse::Existing, hostPath);
      error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }

  int flags = O_CLOEXEC;
  const bool read = (desiredAccess & GENERIC_READ) != 0;
  const bool write = (desiredAccess & GENERIC_WRITE) != 0;
  flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if (desiredAccess == 0 && creationDisposition == OPEN_EXISTING) flags = O_CLOEXEC | O_PATH;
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
  const bool existed = stat(hostPath.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);  // a folder is no file to open
    return INVALID_HANDLE_VALUE;
  }
  const int descriptor = open(hostPath.c_str(), flags, 0666);
  if (descriptor < 0) {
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
  if (bytesRead != nullptr) *bytesRead = result < 0 ? 0 : static_cast<DWORD>(result);
  return result >= 0 || FailWithErrno();
}

bool WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* bytesWritten) {
  const auto* bytes = static_cast<const char*>(buffer);
  DWORD written = 0;
  while (written < count) {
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
  const off_t position = lseek(FileDescriptor(file), 0, SEEK_CUR);
  if (position < 0 || ftruncate(FileDescriptor(file), position) != 0) return FailWithErrno();
  return true;
}

bool CloseHandle(HANDLE file) {
  if (close(FileDescriptor(file)) != 0 && errno != EINTR) return FailWithErrno();
  return true;
}

bool DeleteFile(const std::string& fileName) {
  std::string hostPath;
  if (const DWORD error = HostPathOf(fileName, PathUse::Existing, hostPath); error != ERROR_SUCCESS) {
    SetLastError(error);
    return false;
  }
  struct stat status {};
  if (lstat(hostPath.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return unlink(hostPath.c_str()) == 0 || FailWithErrno();
}

DWORD GetFileAttributes(const std::string& fileName) {
  std::string hostPath;
  if (const DWORD error = HostPathOf(fileName, PathUse::Existing, hostPath); error != ERROR_SUCCESS) {
    SetLastError(error);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat status {};
  if (stat(hostPath.c_str(), &status) != 0) {
    FailWithErrno();
    return INVALID_FILE_ATTRIBUTES;
  }
  return AttributesOf(status);
}

HANDLE FindFirstFile(const std::string& fileName, WIN32_FIND_DATA* findData) {
  const std::size_t separator = fileName.find_last_of("\\/");
  const bool drive = fileName.size() >= 2 && fileName[1] == ':';
  const std::size_t nameStart = separator != std::string::npos ? separator + 1 : drive ? 2 : 0;
  const std::string folder = fileName.substr(0, nameStart);
  const std::string name = fileName.substr(nameStart);
  std::string hostFolder = ".";
  if (!folder.empty()) {
    if (const DWORD error = HostPathOf(folder, PathUse::Existing, hostFolder); error != ERROR_SUCCESS) {
      SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);  // the folder is missing
      return INVALID_HANDLE_VALUE;
    }
  }
  DIR* listing = opendir(hostFolder.c_str());
  if (listing == nullptr) {
    FailWithErrno();
    return INVALID_HANDLE_VALUE;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> search(listing, closedir);
  const std::size_t length = Utf16Length(name);
  while (const dirent* entry = readdir(listing)) {
    const std::string_view candidate(entry->d_name);
    if (name.empty() || Utf16Length(candidate) != length || !SameTextFolded(candidate, name)) continue;
    findData->cFileName = std::string(candidate);
    findData->dwFileAttributes = IsFolderEntry(listing, *entry) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    return reinterpret_cast<HANDLE>(search.release());
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return INVALID_HANDLE_VALUE;
}

bool FindClose(HANDLE search) {
  if (search == INVALID_HANDLE_VALUE || closedir(reinterpret_cast<DIR*>(search)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

bool GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  struct stat status {};
  if (fstat(FileDescriptor(file), &status) != 0) return FailWithErrno();
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const auto device = static_cast<std::uint64_t>(status.st_dev);
  const auto index = static_cast<std::uint64_t>(status.st_ino);
  information->dwFileAttributes = AttributesOf(status);
  information->dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
  information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  information->nFileSizeLow = static_cast<DWORD>(size);
  information->nNumberOfLinks = static_cast<DWORD>(status.st_nlink);
  information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
  information->nFileIndexLow = static_cast<DWORD>(index);
  return true;
}

}  // namespace platform
