// The header list's reading side and the filling of the header records
// from it. The input is a header block as the client reads it: lines up to
// the first empty one, bytes above 127 read as "?".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "http/meta_http_equiv.h"
#include "http/response_header_info.h"
#include "net/text_encoding.h"

namespace {

// Names whose look-up is asked for in any case: those of the records'
// fields and of the lines that the client reads in lists.
constexpr std::array kKnownNames = {"Content-Type", "Content-Length", "Transfer-Encoding", "Set-Cookie",
                                    "Set-Cookie2", "WWW-Authenticate", "Proxy-Authenticate", "Connection"};
// Names of the input's own lines that are looked up too; every look-up
// walks the whole list, so taking every line's name would make a long
// block cost its square.
constexpr std::size_t kLinesLookedUp = 16;

void LookUp(const TKvHeaderList& lines, std::string_view name) {
  if (const auto index = lines.IndexOfName(name)) lines.ValueAt(*index);
  lines.ValueOf(name);
  TKvHeaderList values;
  lines.AllValuesOf(name, values);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TKvResponseHeaderInfo response;
  for (const std::string_view line : InputLines(InputText(data, size))) {
    if (line.empty()) break;
    response.HeaderLines.Add(KvUsAsciiEncoding().GetString(line));
  }
  const TKvHeaderList& lines = response.HeaderLines;
  for (std::size_t index = 0; index < lines.Count(); ++index) {
    lines.NameAt(index);
    lines.ValueAt(index);
  }
  for (const std::string_view name : kKnownNames) LookUp(lines, name);
  for (std::size_t index = 0; index < lines.Count() && index < kLinesLookedUp; ++index) {
    LookUp(lines, lines.NameAt(index));
  }

  response.FillFromHeaders();
  // The same lines found in an HTML page's meta tags.
  TKvMetaHTTPEquiv meta;
  for (const std::string& line : lines.Lines()) meta.HeaderLines.Add(line);
  meta.FillFromHeaders();
  return 0;
}
