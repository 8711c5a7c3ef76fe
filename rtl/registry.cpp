#include "rtl/registry.h"

#include <vector>

#include "platform/code_page.h"
#include "rtl/format.h"

bool TRegistry::OpenKey(const std::string& key) {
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
  std::u16string text;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == u'\0') break;
    text += unit;
  }
  return platform::Utf16ToUtf8(text);
}

void TRegistry::CloseKey() {
  if (currentKey_ != 0) {
    platform::RegCloseKey(currentKey_);
    currentKey_ = 0;
  }
}
