/*
 * Provides one shared US-ASCII encoding that forwards both directions to the platform's code-page
 * functions.
 */
#include "net/text_encoding.h"

#include "platform/code_page.h"

namespace {

class TUsAsciiEncoding : public TKvTextEncoding {
 public:
  std::string GetBytes(std::string_view text) const override { return platform::EncodeAscii(text); }
  std::string GetString(std::string_view bytes) const override { return platform::DecodeAscii(bytes); }
};

}  // namespace

const TKvTextEncoding& KvUsAsciiEncoding() {
  // Built on the first call; every caller gets the same object.
  static const TUsAsciiEncoding encoding;
  return encoding;
}
