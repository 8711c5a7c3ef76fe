#pragma once
// Cookies as servers set them: the texts of "Set-Cookie" and "Set-Cookie2"
// values, the cookie records made from them, and the rules that decide
// whether a cookie is kept and which requests it goes back with.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http/uri.h"
#include "rtl/date_time.h"

// One item of a cookie text: "name=value", or a name alone.
struct TKvCookieAttribute {
  std::string Name;
  std::string Value;
};

// Takes the first cookie text off `header`, which may hold several
// separated by commas; a comma inside double quotes or after the day name
// of an "Expires" date separates nothing. False when the text taken is
// empty; `header` is then left with what follows it (empty at its end).
// `header` only moves forward, so taking every cookie of a value costs as
// much as reading it once.
bool NextCookie(std::string_view& header, std::string& cookie);

// The items of a cookie text in order; a quoted value loses its quotes,
// items without a name are dropped.
std::vector<TKvCookieAttribute> SplitAttributes(std::string_view text);

// Whether a cookie of `domain` belongs to `host`: an IPv4 address only to
// its own domain; a domain with a leading "." to the hosts under it and to
// the host it names; any other domain only to the host it names. Letter
// case does not count.
bool DomainMatches(std::string_view host, std::string_view domain);

// `host`, with ".local" after it when it holds no ".".
std::string EffectiveHost(std::string_view host);

// A cookie as the original "Set-Cookie" form knows it. Only its two
// descendants are ever stored.
class TKvNetscapeCookie {
 public:
  TKvNetscapeCookie() = default;
  virtual ~TKvNetscapeCookie() = default;
  TKvNetscapeCookie(const TKvNetscapeCookie&) = delete;
  TKvNetscapeCookie& operator=(const TKvNetscapeCookie&) = delete;

  // Sets the fields from a cookie text: its first item is the name and
  // the value, the later ones are attributes found by name without regard
  // to case. Times given in seconds count from `receivedAt`, when the text
  // arrived. EConvertError for a "Set-Cookie2" port list that holds
  // anything but port numbers.
  void ParseSetCookie(std::string_view text, TDateTime receivedAt = Now());
  // Fills the fields that the text left empty from the address that set
  // the cookie.
  virtual void ApplyDefaults(const TKvURI& address) = 0;
  // Whether a server at `address` may not set this cookie.
  virtual bool RefusedOnReceipt(const TKvURI& address) const = 0;
  // Whether this cookie goes with a request to `address`; a secure cookie
  // only when the request is `secure`.
  virtual bool MatchesRequest(const TKvURI& address, bool secure) const;
  // The value of the "Cookie" or "Cookie2" line that carries this cookie.
  virtual std::string CookieHeaderText() const;
  // When this cookie lapses; 0 when it lasts as long as the store.
  virtual TDateTime ExpiryTime() const;

  std::string Domain;
  TDateTime Expires = kNoDateTime;
  bool HttpOnly = false;
  std::string CookieName;
  std::string Path;
  bool Secure = false;
  std::string Value;

 protected:
  // The attributes of a cookie text; names in capitals, the first item of
  // a name counting.
  using TAttributes = std::map<std::string, std::string, std::less<>>;

  // Sets the fields that the attributes give, each class after its base.
  virtual void LoadAttributes(const TAttributes& attributes);

  // When the cookie's text arrived; times in seconds count from here.
  TDateTime receivedAt_ = kNoDateTime;
};

// A cookie of a "Set-Cookie" line.
class TKvCookieRFC2109 : public TKvNetscapeCookie {
 public:
  void ApplyDefaults(const TKvURI& address) override;
  bool RefusedOnReceipt(const TKvURI& address) const override;
  std::string CookieHeaderText() const override;
  TDateTime ExpiryTime() const override;

  std::int64_t MaxAge = -1;
  std::int32_t Version = 0;
  std::string Comment;

 protected:
  void LoadAttributes(const TAttributes& attributes) override;
};

// A cookie of a "Set-Cookie2" line.
class TKvCookieRFC2965 : public TKvCookieRFC2109 {
 public:
  TKvCookieRFC2965() { Version = 1; }

  void ApplyDefaults(const TKvURI& address) override;
  bool RefusedOnReceipt(const TKvURI& address) const override;
  bool MatchesRequest(const TKvURI& address, bool secure) const override;
  std::string CookieHeaderText() const override;
  // Whether a request to the port `portText` (80 when it is no number) may
  // carry this cookie: any port without a Port attribute, otherwise one of
  // the listed ports, or the port that set the cookie when none are listed.
  bool PortMatches(std::string_view portText) const;

  std::string CommentURL;
  bool Discard = false;
  std::vector<std::uint16_t> PortList;
  // The port of the address that set the cookie.
  std::uint16_t OriginPort = 80;
  bool PortSpecified = false;

 protected:
  void LoadAttributes(const TAttributes& attributes) override;
};
