#pragma once
// Where the user's Wine prefix is: its hive files and drive letters.

#include <string>

namespace platform {

// `$WINEPREFIX` without trailing slashes, or `$HOME/.wine` when unset (HOME
// from the password database when that is unset too). Empty when the
// variable holds a relative path, which Wine refuses as well.
std::string WinePrefixPath();

// The host folder behind a drive letter: `<prefix>/dosdevices/x:`.
std::string DriveFolder(char driveLetter);

}  // namespace platform
