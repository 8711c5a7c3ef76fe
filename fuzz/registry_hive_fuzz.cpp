// The reader of the Wine prefix's hive file, and the reading of the program
// path from the key it finds. The input is the file's text; after a NUL
// byte, if there is one, comes the key path asked for instead of the
// program's settings key.

#include <cstdint>
#include <span>
#include <string>

#include "app/settings.h"
#include "fuzz/fuzz_input.h"
#include "platform/code_page.h"
#include "platform/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [hiveText, keyPath] = SplitInput(InputText(data, size), '\0');
  const platform::HiveKey key = platform::ReadHiveKey(hiveText, keyPath.empty() ? kSettingsKey : keyPath);
  const platform::HiveValue* value = key.Find(platform::Utf8ToUtf16(kProgramPathValue));
  if (value == nullptr) return 0;
  // As the program reads a string value: up to its first 0 unit.
  const std::u16string text = platform::LittleEndianToUtf16(std::span(value->Data));
  ProgramFolderOf(platform::Utf16ToUtf8(std::u16string_view(text).substr(0, text.find(u'\0'))));
  return 0;
}
