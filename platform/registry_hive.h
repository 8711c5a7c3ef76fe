#pragma once
// Reader of a Wine hive file (`user.reg`): finds one key and its values.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel.h"

namespace platform {

struct HiveValue {
  std::u16string Name;             // empty for the key's default value
  DWORD Type = 0;                  // REG_SZ, REG_DWORD, ... (REG_NONE when malformed)
  std::vector<std::uint8_t> Data;  // the bytes a value query returns
};

struct HiveKey {
  bool Exists = false;
  std::vector<HiveValue> Values;  // in the order the file first names them

  // The value with this name, compared without regard to case; null if none.
  const HiveValue* Find(std::u16string_view name) const;
};

// Reads the key at `keyPath` (components separated by backslashes, relative
// to the hive's root) from the text of a hive file. A key exists when a
// section names it or a key below it. A text that is not a valid hive file
// holds no keys.
HiveKey ReadHiveKey(std::string_view hiveText, std::string_view keyPath);

}  // namespace platform
