#include "platform/charset.h"

#include <iconv.h>

#include <cerrno>

#include "platform/code_page.h"

namespace platform {

namespace {

// A registered name is printable ASCII without blanks or "/"; anything else
// is refused here so that a server's text cannot reach the converter's own
// option syntax ("//IGNORE", "//TRANSLIT").
bool IsPlainCharsetName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c <= ' ' || c > '~' || c == '/') return false;
  }
  return true;
}

class TConverter {
 public:
  explicit TConverter(const std::string& charsetName) : handle_(iconv_open("UTF-8", charsetName.c_str())) {}
  ~TConverter() {
    if (IsOpen()) iconv_close(handle_);
  }
  TConverter(const TConverter&) = delete;
  TConverter& operator=(const TConverter&) = delete;

  bool IsOpen() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return handle_; }

 private:
  iconv_t handle_;
};

}  // namespace

bool DecodeCharset(std::string_view bytes, std::string_view charsetName, std::string& text) {
  if (!IsPlainCharsetName(charsetName)) return false;
  const TConverter converter{std::string(charsetName)};
  if (!converter.IsOpen()) return false;

  std::string result;
  char block[4096];
  char* input = const_cast<char*>(bytes.data());  // iconv's interface is not const-correct
  std::size_t inputLeft = bytes.size();
  while (inputLeft > 0) {
    char* output = block;
    std::size_t outputLeft = sizeof block;
    const std::size_t converted = iconv(converter.Handle(), &input, &inputLeft, &output, &outputLeft);
    const int failure = errno;
    result.append(block, sizeof block - outputLeft);
    if (converted != static_cast<std::size_t>(-1) || failure == E2BIG) continue;
    // An invalid sequence, or one cut off by the end: one replacement
    // character for its first byte, then go on after it.
    AppendUtf8(result, 0xFFFD);
    ++input;
    --inputLeft;
  }
  text = std::move(result);
  return true;
}

}  // namespace platform
