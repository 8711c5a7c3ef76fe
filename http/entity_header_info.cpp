/*
 * Fills a message's content fields from its HeaderLines: most copy the first line of their name,
 * Content-Type is split so its charset lands in CharSet, and the length, range and date lines are
 * parsed into numbers and times. A length or range position that cannot be read becomes −1.
 */
#include "http/entity_header_info.h"

#include "http/header_value.h"
#include "http/internet_date.h"
#include "rtl/text.h"

namespace {

// Trims before parsing, so " 42 " gives 42; text TryStrToInt64 rejects gives `fallback`.
std::int64_t NumberOr(std::string_view text, std::int64_t fallback) {
  return TryStrToInt64(Trim(text)).value_or(fallback);
}

}  // namespace

void TKvEntityHeaderInfo::FillFromHeaders() {
  CacheControl = HeaderLines.ValueOf("Cache-control");
  Connection = HeaderLines.ValueOf("Connection");
  ContentVersion = HeaderLines.ValueOf("Content-Version");
  ContentDisposition = HeaderLines.ValueOf("Content-Disposition");
  ContentEncoding = HeaderLines.ValueOf("Content-Encoding");
  ContentLanguage = HeaderLines.ValueOf("Content-Language");

  const std::string contentType = HeaderLines.ValueOf("Content-Type");
  if (contentType.empty()) {
    ContentType.clear();
    CharSet.clear();
  } else {
    THeaderValue value = SplitHeaderValue(contentType);
    // The charset is taken out before joining, so "text/html; charset=utf-8" gives ContentType
    // "text/html" and CharSet "utf-8"; a text/ type without one gets ISO-8859-1.
    std::optional<std::string> charset = value.TakeParameter("charset");
    if (!charset && StartsText("text/", value.Main)) charset = "ISO-8859-1";
    ContentType = JoinHeaderValue(value);
    // Without a charset of its own (an empty one included) the body keeps
    // the one known before.
    if (charset && !charset->empty()) CharSet = *charset;
  }

  // A missing or unreadable length becomes −1, which ContentLengthKnown reports as no length.
  SetContentLength(NumberOr(HeaderLines.ValueOf("Content-Length"), -1));

  // "bytes 0-499/1234" or "bytes */1234".
  const std::string range = HeaderLines.ValueOf("Content-Range");
  ContentRangeUnits.clear();
  // Reset first, so a head without Content-Range keeps no range from an earlier message.
  ContentRangeStart = ContentRangeEnd = ContentRangeInstanceLength = -1;
  if (!range.empty()) {
    const std::size_t space = range.find(' ');
    ContentRangeUnits = range.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : range.substr(space + 1);
    const std::size_t slash = rest.find('/');
    const std::string positions = rest.substr(0, slash);
    if (slash != std::string::npos) {
      const std::string afterSlash = rest.substr(slash + 1);
      ContentRangeInstanceLength = NumberOr(afterSlash.substr(0, afterSlash.find(' ')), -1);
    }
    const std::size_t dash = positions.find('-');
    ContentRangeStart = NumberOr(positions.substr(0, dash), -1);
    if (dash != std::string::npos) ContentRangeEnd = NumberOr(positions.substr(dash + 1), -1);
  }

  const std::string date = HeaderLines.ValueOf("Date");
  // Without a Date line the time of reading is used.
  Date = date.empty() ? Now() : InternetDateToLocal(date);
  LastModified = InternetDateToLocal(HeaderLines.ValueOf("Last-Modified"));
  // "Expires" may be a number of seconds from now; a negative one means
  // already expired.
  const std::string expires = HeaderLines.ValueOf("Expires");
  const std::optional<std::int64_t> seconds = TryStrToInt64(expires);
  if (seconds) {
    // "3600" gives an hour from now.
    Expires = *seconds < 0 ? kNoDateTime : IncSecond(Now(), *seconds);
  } else {
    Expires = InternetDateToLocal(expires);
  }

  ETag = HeaderLines.ValueOf("ETag");
  Pragma = HeaderLines.ValueOf("Pragma");
  TransferEncoding = HeaderLines.ValueOf("Transfer-Encoding");
}
