#pragma once
// Text encodings of the transport: how texts written become bytes and how
// bytes read become text.

#include <string>
#include <string_view>

class TKvTextEncoding {
 public:
  virtual ~TKvTextEncoding() = default;
  virtual std::string GetBytes(std::string_view text) const = 0;
  virtual std::string GetString(std::string_view bytes) const = 0;
};

// The platform's US-ASCII code page (20127): characters outside ASCII are
// written as "?", and bytes above 127 read as "?".
const TKvTextEncoding& KvUsAsciiEncoding();
