// The scan of an HTML page for the header lines of its meta tags. The input
// is the page as it arrives; the client reads it as ASCII and fills the
// meta header record from what the scan finds.

#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "http/meta_http_equiv.h"
#include "http/meta_tags.h"
#include "platform/code_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TKvMetaHTTPEquiv meta;
  ScanMetaTags(platform::DecodeAscii(InputText(data, size)), meta.HeaderLines);
  if (!meta.HeaderLines.Empty()) meta.FillFromHeaders();
  return 0;
}
