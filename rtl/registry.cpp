/*
 * Opens a key below RootKey with the access given at construction and reads string values from it;
 * the key opened last stays in currentKey_ until CloseKey, a new OpenKey or destruction closes it.
 */
#include "rtl/registry.h"

#include <span>
#include <string_view>
#include <vector>

#include "platform/code_page.h"
#include "rtl/format.h"

bool TRegistry::OpenKey(const std::string& key) {
  // Closing first means that a failed open leaves no key open.
  CloseKey();
  platform::HKEY opened = 0;
  if (platform::RegOpenKeyEx(RootKey, key, 0, access_, &opened) != platform::ERROR_SUCCESS) {
    return false;
  }
  currentKey_ = opened;
  return true;
}

std::string TRegistry::ReadString(const std::string& name) {
  platform::DWORD type = platform::REG_NONE;
  platform::DWORD size = 0;
  // The first query asks only for the size; a missing value or a size of 0 returns empty text with
  // no second call.
  if (platform::RegQueryValueEx(currentKey_, name, &type, nullptr, &size) != platform::ERROR_SUCCESS ||
      size == 0) {
    return {};
  }
  std::vector<std::uint8_t> data(size);
  if (platform::RegQueryValueEx(currentKey_, name, &type, data.data(), &size) != platform::ERROR_SUCCESS) {
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
  }
  if (type != platform::REG_SZ && type != platform::REG_EXPAND_SZ) {
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
  }
  const std::u16string text = platform::LittleEndianToUtf16(std::span(data.data(), size));
  // The bytes are UTF-16 in little-endian order; the text up to the first NUL is kept, or all of
  // it when there is none.
  return platform::Utf16ToUtf8(std::u16string_view(text).substr(0, text.find(u'\0')));
}

void TRegistry::CloseKey() {
  if (currentKey_ != 0) {
    platform::RegCloseKey(currentKey_);
    currentKey_ = 0;
  }
}
