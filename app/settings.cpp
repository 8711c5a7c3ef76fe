/*
 * Reads the program path from the current user's registry, cuts a path down to its folder, and
 * resolves the download base address from the environment.
 */
#include "app/settings.h"

#include "platform/kernel.h"
#include "rtl/registry.h"

std::string ReadProgramPath() {
  TRegistry registry(platform::KEY_ALL_ACCESS);
  registry.RootKey = platform::HKEY_CURRENT_USER;
  if (!registry.OpenKey(kSettingsKey)) return {};
  return registry.ReadString(kProgramPathValue);
}

std::string ProgramFolderOf(std::string_view programPath) {
  // "C:\App\p.exe" gives "C:\App\", and "C:p.exe" gives "C:".
  const std::size_t last = programPath.find_last_of("\\:");
  return last == std::string_view::npos ? std::string() : std::string(programPath.substr(0, last + 1));
}

std::string DownloadBaseAddress() {
  std::string address;
  if (!platform::GetEnvironmentVariable("KORVEL_BASE_ADDRESS", address) || address.empty()) {
    address = kDefaultBaseAddress;
  }
  if (address.back() != '/') address += '/';
  return address;
}
