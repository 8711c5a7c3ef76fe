#pragma once
// Windows paths to host paths, the way Wine maps them: drive letters through
// the prefix's `dosdevices/`, a path rooted at the current drive ("\dir")
// on drive C:, backslashes to slashes, and a component that does not exist
// as written matched without regard to letter case. A path that begins
// with "/" is the host's own.

#include <string>
#include <string_view>

#include "platform/kernel.h"

namespace platform {

enum class PathUse {
  Existing,  // the named file must exist
  Create,    // a missing last component is used as written
};

// Maps `windowsPath` to `hostPath`. Returns ERROR_SUCCESS, or the Windows
// code of the failure: ERROR_FILE_NOT_FOUND (last component missing),
// ERROR_PATH_NOT_FOUND (a folder or the drive missing), ERROR_INVALID_NAME,
// ERROR_BAD_NETPATH (network paths are not supported).
DWORD HostPathOf(std::string_view windowsPath, PathUse use, std::string& hostPath);

}  // namespace platform
