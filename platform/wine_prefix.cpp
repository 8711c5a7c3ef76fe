/*
 * Locates the user's Wine prefix from WINEPREFIX, HOME or the password database, and builds host
 * paths for drive letters under it.
 */
#include "platform/wine_prefix.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string WinePrefixPath() {
  std::string prefix;
  if (const char* variable = std::getenv("WINEPREFIX"); variable != nullptr && *variable != '\0') {
    prefix = variable;
    // A relative WINEPREFIX yields an empty result, not a fallback to HOME.
    if (prefix.front() != '/') return {};
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* entry = getpwuid(getuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr) return {};
    prefix = std::string(home) + "/.wine";
  }
  while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  return prefix;
}

std::string DriveFolder(char driveLetter) {
  const std::string prefix = WinePrefixPath();
  if (prefix.empty()) return {};
  const char lower =
      driveLetter >= 'A' && driveLetter <= 'Z' ? static_cast<char>(driveLetter + 32) : driveLetter;
  return prefix + "/dosdevices/" + lower + ":";
}

}  // namespace platform
