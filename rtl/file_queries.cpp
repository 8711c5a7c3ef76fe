/*
 * Tells whether two paths name one file by opening each and comparing the volume serial number and
 * file index the system reports for it.
 */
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

bool SameFile(const std::string& first, const std::string& second) {
  const std::optional<TFileIdentity> firstIdentity = IdentityOf(first);
  // A failed second lookup gives nullopt, which never equals a present first identity, so a
  // failure on either path yields false.
  return firstIdentity && firstIdentity == IdentityOf(second);
}
