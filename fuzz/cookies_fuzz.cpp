// Cookies as servers set them and the store's handling of them. The input
// is a header block ("Set-Cookie: …", "Set-Cookie2: …" and any other lines);
// its cookies go to a store as the client hands them over, for a server
// named by its host and for one named by its address, and the store then
// gives the lines of later requests, before and after a year has passed.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "http/cookie.h"
#include "http/cookie_manager.h"
#include "http/entity_header_info.h"
#include "http/header_list.h"
#include "http/uri.h"
#include "net/text_encoding.h"
#include "rtl/date_time.h"

namespace {

// The addresses as the client holds them once resolved: with a port.
constexpr std::array kAddresses = {"http://www.korvel.dk:80/Downloads/Plexaro35.exe",
                                   "http://127.0.0.1:8080/Downloads/"};
constexpr double kDaysPerYear = 365.0;

// Every cookie text of the lines named `name`, split as the client splits
// a value that holds several.
std::vector<std::string> CookieTexts(const TKvHeaderList& lines, std::string_view name) {
  TKvHeaderList values;
  lines.AllValuesOf(name, values);
  std::vector<std::string> texts;
  for (const std::string& value : values.Lines()) {
    std::string_view header = value;
    std::string cookie;
    while (!header.empty()) {
      if (NextCookie(header, cookie)) texts.push_back(cookie);
    }
  }
  return texts;
}

void RequestLines(TKvCookieManager& store, const TKvURI& address) {
  for (const bool secure : {false, true}) {
    TKvHeaderList lines(TKvEntityHeaderInfo::kHeaderLinesFoldWidth);
    store.AppendCookieLines(address, secure, lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TKvHeaderList head;
  for (const std::string_view line : InputLines(InputText(data, size))) {
    head.Add(KvUsAsciiEncoding().GetString(line));
  }
  const std::vector<std::string> texts = CookieTexts(head, "Set-Cookie");
  const std::vector<std::string> texts2 = CookieTexts(head, "Set-Cookie2");
  for (const std::string& text : texts) SplitAttributes(text);

  for (const char* written : kAddresses) {
    const TKvURI address(written);
    TDateTime now = EncodeDate(2026, 12, 12) + EncodeTime(12, 0, 0, 0);
    TKvCookieManager store({}, [&now] { return now; });
    for (const std::string& text : texts) store.AddSetCookie(text, address);
    for (const std::string& text : texts2) {
      try {
        store.AddSetCookie2(text, address);
      } catch (const std::exception&) {
        // A port list that is no list of numbers: the download would end.
      }
    }
    RequestLines(store, address);
    now += kDaysPerYear;
    store.DropExpired();
    RequestLines(store, address);
  }
  return 0;
}
