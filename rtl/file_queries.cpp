#include "rtl/file_queries.h"

#include <optional>
#include <tuple>

#include "platform/files.h"

namespace {

using TFileIdentity = std::tuple<platform::DWORD, platform::DWORD, platform::DWORD>;

std::optional<TFileIdentity> IdentityOf(const std::string& path) {
  using namespace platform;
  const HANDLE file =
      CreateFile(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(file, &information);
  CloseHandle(file);
  if (!known) return std::nullopt;
  return TFileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                       information.nFileIndexLow};
}

}  // namespace

bool FileExists(const std::string& path) {
  using namespace platform;
  const DWORD attributes = GetFileAttributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME) {
    return false;
  }
  WIN32_FIND_DATA found;
  const HANDLE search = FindFirstFile(path, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool SameFile(const std::string& first, const std::string& second) {
  const std::optional<TFileIdentity> firstIdentity = IdentityOf(first);
  return firstIdentity && firstIdentity == IdentityOf(second);
}
