/*
 * Derives the status code, the HTML check and the interim check from the raw status line and
 * content type that a response keeps.
 */
#include "http/http_response.h"

#include "rtl/text.h"

// For "HTTP/1.1 404 Not Found" the word after the first space gives 404. A line without a space,
// or with no number there, gives −1.
std::int32_t TKvHTTPResponse::StatusCode() const {
  const std::size_t space = StatusLine.find(' ');
  const std::string_view rest =
      space == std::string::npos ? std::string_view() : Trim(std::string_view(StatusLine).substr(space + 1));
  return TryStrToInt(Trim(rest.substr(0, rest.find(' ')))).value_or(-1);
}

bool TKvHTTPResponse::IsHTML() const {
  return SameText(Trim(std::string_view(ContentType).substr(0, ContentType.find(';'))), "text/html");
}

bool TKvHTTPResponse::IsInterim() const {
  const std::int32_t code = StatusCode();
  return code >= 100 && code <= 199 && code != 101;
}
