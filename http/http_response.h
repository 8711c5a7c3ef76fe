#pragma once
// The response record of a client: every response it reads lands here.

#include <cstdint>
#include <string>

#include "http/response_header_info.h"

class TKvCustomHTTP;
class TStream;

class TKvHTTPResponse : public TKvResponseHeaderInfo {
 public:
  explicit TKvHTTPResponse(TKvCustomHTTP& client) : Client(client) {}

  TKvCustomHTTP& Client;
  // The status line exactly as received, without its line end.
  std::string StatusLine;
  // The last keep-alive verdict.
  bool KeepConnection = false;
  // Where the body goes; with none, a body is read and dropped.
  TStream* BodyStream = nullptr;

  // The code after the first space of the status line, up to the next
  // space, as a decimal number; −1 when there is none.
  std::int32_t StatusCode() const;
  // Whether the content type's media type is "text/html".
  bool IsHTML() const;
  // Whether another head follows this one: every 1xx but 101, which would
  // switch protocols and which nothing asks for.
  bool IsInterim() const;
};
