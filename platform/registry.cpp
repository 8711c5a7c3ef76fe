/*
 * Opens keys of the current user's hive by reading the Wine prefix's `user.reg` afresh on each
 * open and parsing the wanted key into a HiveKey snapshot. The snapshot is kept in one
 * process-wide table, guarded by a mutex and indexed by the handle that RegOpenKeyEx returns.
 * RegQueryValueEx reads only that snapshot, so later changes to the file are not seen through an
 * open handle. RegCloseKey drops the snapshot.
 */
#include "platform/registry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/code_page.h"
#include "platform/registry_hive.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

// KEY_WRITE (0x20006) shares bits with this mask and so triggers the hive check; KEY_READ
// (0x20019) shares none and never does.
constexpr DWORD kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

struct OpenKeys {
  std::mutex lock;
  std::map<HKEY, std::unique_ptr<HiveKey>> keys;
  // Handles start at 1 and only grow, so 0 never names an open key and a closed handle is not
  // reused.
  HKEY next = 1;
};

OpenKeys& Keys() {
  static OpenKeys keys;
  return keys;
}

// Whether the user may write the hive: the file's permission bits must allow
// it (for the superuser, some write bit must be set) and the file system
// must not be read-only.
bool HiveWritable(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  const uid_t user = geteuid();
  bool allowed;
  if (user == 0) {
    // The superuser passes whenever any write bit is set.
    allowed = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  } else if (status.st_uid == user) {
    allowed = (status.st_mode & S_IWUSR) != 0;
  } else if (status.st_gid == getegid()) {
    allowed = (status.st_mode & S_IWGRP) != 0;
  } else {
    allowed = (status.st_mode & S_IWOTH) != 0;
  }
  // access() also refuses a file on a read-only file system, which the mode bits cannot show.
  return allowed && access(path.c_str(), W_OK) == 0;
}

}  // namespace

LONG RegOpenKeyEx(HKEY root, const std::string& subKey, DWORD /*options*/, DWORD access, HKEY* result) {
  if (root != HKEY_CURRENT_USER || result == nullptr) return ERROR_INVALID_HANDLE;
  const std::string prefix = WinePrefixPath();
  if (prefix.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string hivePath = prefix + "/user.reg";
  std::ifstream file(hivePath, std::ios::binary);
  if (!file) return ERROR_FILE_NOT_FOUND;
  std::ostringstream text;
  text << file.rdbuf();

  auto key = std::make_unique<HiveKey>(ReadHiveKey(text.str(), subKey));
  if (!key->Exists) return ERROR_FILE_NOT_FOUND;
  // The rights are checked only once the key is found, so a missing key reports
  // ERROR_FILE_NOT_FOUND even when write access was asked.
  if ((access & kWriteRights) != 0 && !HiveWritable(hivePath)) return ERROR_ACCESS_DENIED;

  OpenKeys& keys = Keys();
  std::lock_guard guard(keys.lock);
  *result = keys.next++;
  keys.keys.emplace(*result, std::move(key));
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, const std::string& valueName, DWORD* type, std::uint8_t* data,
                     DWORD* dataSize) {
  OpenKeys& keys = Keys();
  std::lock_guard guard(keys.lock);
  const auto found = keys.keys.find(key);
  if (found == keys.keys.end()) return ERROR_INVALID_HANDLE;
  const HiveValue* value = found->second->Find(Utf8ToUtf16(valueName));
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->Type;
  const auto size = static_cast<DWORD>(value->Data.size());
  if (data != nullptr) {
    if (dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    // A 6-byte value with `*dataSize` of 4 sets `*dataSize` to 6, returns ERROR_MORE_DATA, and
    // copies nothing.
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    if (size != 0) std::memcpy(data, value->Data.data(), size);
  }
  if (dataSize != nullptr) *dataSize = size;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  OpenKeys& keys = Keys();
  std::lock_guard guard(keys.lock);
  // A handle closed twice gives ERROR_INVALID_HANDLE the second time.
  return keys.keys.erase(key) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform
