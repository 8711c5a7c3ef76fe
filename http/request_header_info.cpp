/*
 * Builds a request's header lines from its fields in one pass: entity fields first, then the
 * caller's custom lines, then the request fields. The request fields go through SetValue, which
 * overwrites a line of the same name in place. Empty fields, unset dates and an unknown length
 * write nothing.
 */
#include "http/request_header_info.h"

#include "http/authentication.h"
#include "http/header_value.h"
#include "http/internet_date.h"
#include "rtl/text.h"

namespace {

// A row is written only when it has a value, so that a custom line of the
// same name stays when the field is empty.
void StoreRow(TKvHeaderList& lines, std::string_view name, std::string_view value) {
  if (!value.empty()) lines.SetValue(name, value);
}

}  // namespace

TKvRequestHeaderInfo::TKvRequestHeaderInfo() = default;

TKvRequestHeaderInfo::~TKvRequestHeaderInfo() = default;

void TKvRequestHeaderInfo::ComposeHeaderLines(std::string_view authorization,
                                              std::string_view proxyAuthorization) {
  // Clearing first drops the lines of any earlier composition, so each call starts from the fields
  // alone.
  HeaderLines.Clear();

  StoreRow(HeaderLines, "Connection", Connection);
  StoreRow(HeaderLines, "Content-Version", ContentVersion);
  StoreRow(HeaderLines, "Content-Disposition", ContentDisposition);
  StoreRow(HeaderLines, "Content-Encoding", ContentEncoding);
  StoreRow(HeaderLines, "Content-Language", ContentLanguage);
  if (!ContentType.empty()) {
    THeaderValue contentType = SplitHeaderValue(ContentType);
    // SetParameter replaces a charset written in ContentType with CharSet, or removes it when
    // CharSet is empty. "text/html; charset=latin1" with CharSet "utf-8" becomes "text/html;
    // charset=utf-8".
    contentType.SetParameter("charset", CharSet);
    StoreRow(HeaderLines, "Content-Type", JoinHeaderValue(contentType));
  }
  // ResolveAddress sets −1 when there is no body, which writes no line; an empty body still writes
  // "Content-Length: 0".
  if (ContentLength() >= 0) StoreRow(HeaderLines, "Content-Length", IntToStr(ContentLength()));
  StoreRow(HeaderLines, "Cache-control", CacheControl);
  // A date of 0 or less means none is set, and each set date is written in GMT.
  if (Date > 0) StoreRow(HeaderLines, "Date", LocalToHTTPDate(Date));
  StoreRow(HeaderLines, "ETag", ETag);
  if (Expires > 0) StoreRow(HeaderLines, "Expires", LocalToHTTPDate(Expires));
  StoreRow(HeaderLines, "Pragma", Pragma);
  StoreRow(HeaderLines, "Transfer-Encoding", TransferEncoding);
  // Custom lines are appended as they stand, after the entity rows, so that the request rows below
  // can replace them by name.
  for (const std::string& line : CustomHeaders.Lines()) HeaderLines.Add(line);

  StoreRow(HeaderLines, "Proxy-Connection", ProxyConnection);
  StoreRow(HeaderLines, "Host", Host);
  StoreRow(HeaderLines, "Accept", Accept);
  StoreRow(HeaderLines, "Accept-Charset", AcceptCharSet);
  StoreRow(HeaderLines, "Accept-Encoding", AcceptEncoding);
  StoreRow(HeaderLines, "Accept-Language", AcceptLanguage);
  StoreRow(HeaderLines, "From", From);
  StoreRow(HeaderLines, "Referer", Referer);
  StoreRow(HeaderLines, "User-Agent", UserAgent);
  StoreRow(HeaderLines, "Range", Range());
  if (LastModified > 0) StoreRow(HeaderLines, "If-Modified-Since", LocalToHTTPDate(LastModified));
  // The caller passes these values already composed, and an empty one writes no line.
  StoreRow(HeaderLines, "Authorization", authorization);
  StoreRow(HeaderLines, "X-HTTP-Method-Override", MethodOverride);
  StoreRow(HeaderLines, "Proxy-Authorization", proxyAuthorization);
}
