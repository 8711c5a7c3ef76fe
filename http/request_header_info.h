#pragma once
// The header fields of a request and the composition of its header lines.

#include <memory>
#include <string>
#include <string_view>

#include "http/entity_header_info.h"
#include "http/entity_ranges.h"

class TKvAuthentication;

// What a new request accepts and what the client calls itself in it.
inline constexpr char kDefaultAccept[] = "text/html, */*";
inline constexpr char kDefaultUserAgent[] = "Mozilla/3.0 (compatible; KORVEL Updater)";

class TKvRequestHeaderInfo : public TKvEntityHeaderInfo {
 public:
  TKvRequestHeaderInfo();
  ~TKvRequestHeaderInfo() override;

  // Empties `HeaderLines` and fills it from the fields in the fixed order of
  // a request head: the entity lines, the custom lines, then the request
  // lines. `authorization` and `proxyAuthorization` are the values of the
  // "Authorization" and "Proxy-Authorization" lines, empty for none. A
  // custom line of the same name as a request line is replaced in place
  // when that line has a value. Cookie lines are the caller's to append.
  // EKvFailedToRetreiveTimeZoneInfo when a date cannot be written for want
  // of zone information.
  void ComposeHeaderLines(std::string_view authorization, std::string_view proxyAuthorization);

  // The text form of `Ranges`, as the "Range" line carries it.
  std::string Range() const { return Ranges.Text(); }

  std::string Accept = kDefaultAccept;
  std::string AcceptCharSet;
  std::string AcceptEncoding;
  std::string AcceptLanguage;
  std::string From;
  std::string Password;
  std::string Referer;
  std::string UserAgent = kDefaultUserAgent;
  std::string Username;
  std::string Host;
  std::string ProxyConnection;
  TKvEntityRanges Ranges;
  bool BasicAuthentication = false;
  // The authenticator of this request's "Authorization" line, or none.
  std::unique_ptr<TKvAuthentication> Authenticator;
  std::string MethodOverride;
};
