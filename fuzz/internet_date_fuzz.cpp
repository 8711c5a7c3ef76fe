// Internet dates: the input is the text of a date line's value or of a
// cookie's "Expires".

#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "http/internet_date.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = InputText(data, size);
  InternetDateToLocal(text);
  TDateTime dateTime{};
  std::string zoneText;
  ParseInternetDate(text, dateTime, zoneText);
  ZoneOffset(text);
  return 0;
}
