/*
 * Parses cookie text and decides, for three cookie forms, whether a cookie is kept when it arrives
 * and whether it is sent with a request. NextCookie cuts one cookie off a header value,
 * SplitAttributes splits it into name and value pairs, and ParseSetCookie takes the first pair as
 * the cookie and hands the rest, keyed by upper-case name, to LoadAttributes. Each derived form's
 * LoadAttributes first calls its base's, so the plain fields are read, then version and Max-Age,
 * then ports. ApplyDefaults, RefusedOnReceipt, MatchesRequest and CookieHeaderText then work on
 * the fields that loading leaves, and receivedAt_ anchors every relative expiry.
 */
#include "http/cookie.h"

#include <algorithm>

#include "http/internet_date.h"
#include "net/ip_address.h"
#include "rtl/exception.h"
#include "rtl/format.h"
#include "rtl/text.h"

namespace {

constexpr auto npos = std::string_view::npos;

// Neither an IPv4 address nor a text beginning with ".".
bool IsName(std::string_view host) { return !IsDottedQuad(host) && !host.starts_with('.'); }

// A name under `domain` that lies more than one label below it: such a
// host may not set a cookie for the domain.
bool TooDeepBelow(std::string_view host, std::string_view domain) {
  // Host "a.b.example.com" under ".example.com" leaves "a.b", which holds a dot, so it is too
  // deep; "b.example.com" leaves "b" and is not. An IPv4 host or one starting with "." is never
  // too deep.
  return IsName(host) && EndsText(domain, host) &&
         host.substr(0, host.size() - domain.size()).find('.') != npos;
}

std::string_view ValueOf(const std::map<std::string, std::string, std::less<>>& attributes,
                         std::string_view name) {
  const auto found = attributes.find(name);
  // An absent attribute and an empty value read the same.
  return found == attributes.end() ? std::string_view() : std::string_view(found->second);
}

// One number of a port list; a text that is no port number fails as the
// conversion of a text to a number does.
std::uint16_t PortNumber(std::string_view text) {
  const std::int32_t number = StrToInt(Trim(text));
  if (number < 0 || number > 65535) throw EConvertError(Format("'%s' is not a valid integer value", {text}));
  return static_cast<std::uint16_t>(number);
}

}  // namespace

// A comma ends the cookie unless it lies inside a quoted value or follows an Expires day name. For
// 'a="x,y"; p=1, b=2' the cookie is 'a="x,y"; p=1' and `header` is left at "b=2"; with no ending
// comma the whole rest is the cookie and `header` becomes empty.
bool NextCookie(std::string_view& header, std::string& cookie) {
  const std::string_view text = TrimLeft(header);
  // The cookie is text[0, end); what follows it starts at `rest`.
  std::size_t end = npos;
  std::size_t rest = npos;
  const auto endAt = [&](std::size_t position, std::size_t next) {
    end = position;
    rest = next;
  };
  std::size_t item = 0;
  while (item < text.size()) {
    const std::size_t mark = text.find_first_of("=;,", item);
    if (mark == npos) break;
    const std::string_view name = Trim(text.substr(item, mark - item));
    std::size_t itemEnd = mark;
    // A comma before any "=" or ";" of the item, as after a bare name, ends the cookie.
    if (text[mark] == ',') {
      endAt(mark, mark + 1);
      break;
    }
    if (text[mark] == '=') {
      const std::size_t next = text.find_first_of("\";,", mark + 1);
      // The value runs to the end, so all of `text` is the cookie.
      if (next == npos) break;
      if (text[next] == '"') {
        const std::size_t closing = text.find('"', next + 1);
        if (closing == npos) break;
        itemEnd = text.find_first_of(";,", closing + 1);
        if (itemEnd == npos) {
          // Text after the closing quote with no separator is left in `header` for the next call.
          endAt(closing + 1, closing + 1);
          break;
        }
      } else if (text[next] == ',') {
        // The comma after the day name of a date.
        if (!SameText(name, "Expires")) {
          endAt(next, next + 1);
          break;
        }
        // Only the first comma of an Expires value is passed over; a second comma ends the cookie
        // below.
        itemEnd = text.find_first_of(";,", next + 1);
        if (itemEnd == npos) break;
      } else {
        itemEnd = next;
      }
      if (text[itemEnd] == ',') {
        endAt(itemEnd, itemEnd + 1);
        break;
      }
    }
    // Only blanks after the separator yield npos, which ends the loop with all of `text` as the
    // cookie.
    item = text.find_first_not_of(" \t", itemEnd + 1);
  }
  cookie = std::string(TrimRight(text.substr(0, end)));
  header = rest == npos ? std::string_view() : TrimLeft(text.substr(rest));
  // False for blank input or a leading comma, yet `header` still moves past that comma.
  return !cookie.empty();
}

// Quoted values lose their quotes and keep their blanks and ";", and anything between the closing
// quote and the next ";" is dropped. Unquoted values are trimmed. 'a = "x; y" junk; Path=/' gives
// ("a", "x; y") and ("Path", "/").
std::vector<TKvCookieAttribute> SplitAttributes(std::string_view text) {
  std::vector<TKvCookieAttribute> items;
  text = Trim(text);
  while (!text.empty()) {
    const std::size_t mark = text.find_first_of("=;");
    if (mark == npos) {
      // A tail with neither "=" nor ";" is a name without a value, such as "Secure".
      items.push_back({std::string(text), {}});
      break;
    }
    TKvCookieAttribute attribute{std::string(TrimRight(text.substr(0, mark))), {}};
    std::string_view remaining = TrimLeft(text.substr(mark + 1));
    if (text[mark] == '=') {
      if (remaining.starts_with('"')) {
        const std::size_t closing = remaining.find('"', 1);
        // An unclosed quote takes the rest of the text as the value.
        attribute.Value = remaining.substr(1, closing == npos ? npos : closing - 1);
        const std::size_t separator = closing == npos ? npos : remaining.find(';', closing + 1);
        remaining = separator == npos ? std::string_view() : remaining.substr(separator + 1);
      } else {
        const std::size_t separator = remaining.find(';');
        attribute.Value = Trim(remaining.substr(0, separator));
        remaining = separator == npos ? std::string_view() : remaining.substr(separator + 1);
      }
    }
    text = TrimLeft(remaining);
    // Items such as "=x" or the empty one in ";;" have no name and are dropped.
    if (!attribute.Name.empty()) items.push_back(std::move(attribute));
  }
  return items;
}

// A "." domain matches the host equal to it without the dot, and longer hosts ending in it, but
// only when the rest is a name, so ".1.2.3.4" matches no longer host.
bool DomainMatches(std::string_view host, std::string_view domain) {
  if (IsDottedQuad(host)) return SameText(host, domain);
  if (host.starts_with('.')) return false;
  if (domain.starts_with('.')) {
    const std::string_view bare = domain.substr(1);
    return (host.size() > domain.size() && EndsText(domain, host) && IsName(bare)) || SameText(host, bare);
  }
  return SameText(host, domain);
}

std::string EffectiveHost(std::string_view host) {
  // "intranet" becomes "intranet.local" for domain checks.
  return host.find('.') == npos ? std::string(host) + ".local" : std::string(host);
}

void TKvNetscapeCookie::ParseSetCookie(std::string_view text, TDateTime receivedAt) {
  // Set before LoadAttributes, which counts relative expiries from it; an empty text changes no
  // other field.
  receivedAt_ = receivedAt;
  const std::vector<TKvCookieAttribute> items = SplitAttributes(text);
  if (items.empty()) return;
  CookieName = items.front().Name;
  Value = items.front().Value;
  TAttributes attributes;
  for (auto item = items.begin() + 1; item != items.end(); ++item)
    attributes.emplace(UpperCase(item->Name), item->Value);
  LoadAttributes(attributes);
}

void TKvNetscapeCookie::LoadAttributes(const TAttributes& attributes) {
  Path = ValueOf(attributes, "PATH");
  if (Path.empty()) Path = "/";
  const std::string_view expires = ValueOf(attributes, "EXPIRES");
  // A whole number is seconds from receipt, and a negative one gives kNoDateTime; any other text
  // is read as an Internet date.
  if (const std::optional<std::int64_t> seconds = TryStrToInt64(expires)) {
    Expires = *seconds < 0 ? kNoDateTime : IncSecond(receivedAt_, *seconds);
  } else {
    Expires = InternetDateToLocal(expires);
  }
  // A port in the attribute is no part of the domain.
  const std::string_view domain = ValueOf(attributes, "DOMAIN");
  // "example.com:8080" gives "example.com".
  Domain = domain.substr(0, domain.find(':'));
  // Present in any case, with or without a value.
  Secure = attributes.contains("SECURE");
  HttpOnly = attributes.contains("HTTPONLY");
}

bool TKvNetscapeCookie::MatchesRequest(const TKvURI& address, bool secure) const {
  // A cookie without a value is never sent.
  if (Value.empty()) return false;
  // A domain d reaches the host d and the hosts ending in ".d", not every
  // host that merely ends in the letters of d.
  const std::string dotted = Domain.starts_with('.') ? Domain : "." + Domain;
  if (!SameText(address.Host, Domain) && !EndsText(dotted, address.Host)) return false;
  // A plain prefix test, so Path "/a" also reaches "/ab".
  return StartsText(Path, address.Path) && (!Secure || secure);
}

std::string TKvNetscapeCookie::CookieHeaderText() const { return CookieName + "=" + Value; }

TDateTime TKvNetscapeCookie::ExpiryTime() const { return Expires; }

void TKvCookieRFC2109::LoadAttributes(const TAttributes& attributes) {
  TKvNetscapeCookie::LoadAttributes(attributes);
  // A missing or non-numeric Version reads as 0, the original form, and a missing Max-Age as -1,
  // none.
  Version = StrToIntDef(ValueOf(attributes, "VERSION"), 0);
  MaxAge = StrToInt64Def(ValueOf(attributes, "MAX-AGE"), -1);
  Comment = ValueOf(attributes, "COMMENT");
  // Here an explicit Expires wins over Max-Age, although ExpiryTime prefers Max-Age for version 1.
  if (Expires == kNoDateTime && MaxAge >= 0) Expires = IncSecond(receivedAt_, MaxAge);
}

void TKvCookieRFC2109::ApplyDefaults(const TKvURI& address) {
  // Version 1 gets ".host". Other versions get the bare host, dotted in front only when it has no
  // dot, so "localhost" becomes ".localhost" and passes the dot test of RefusedOnReceipt.
  if (Domain.empty() && Version == 1) Domain = "." + address.Host;
  if (Domain.empty()) {
    Domain = address.Host;
    if (Domain.find('.') == npos) Domain.insert(0, ".");
  }
}

bool TKvCookieRFC2109::RefusedOnReceipt(const TKvURI& address) const {
  // The original form asks no more than a dot in the domain.
  if (Version != 1) return Domain.find('.') == npos;
  // A host "a.b.example.com" setting ".example.com" is refused as too deep, and ".com" fails the
  // test for a second dot.
  const bool accepted = StartsText(Path, address.Path) && Domain.starts_with('.') &&
                        Domain.find('.', 1) != npos && DomainMatches(address.Host, Domain) &&
                        !TooDeepBelow(address.Host, Domain);
  return !accepted;
}

std::string TKvCookieRFC2109::CookieHeaderText() const {
  // Later versions quote the value and add $Path and $Domain, as in '$Version="1"; a="x";
  // $Path="/"'.
  if (Version < 1) return TKvNetscapeCookie::CookieHeaderText();
  std::string text = "$Version=\"" + IntToStr(Version) + "\"; " + CookieName + "=\"" + Value + "\"";
  if (!Path.empty()) text += "; $Path=\"" + Path + "\"";
  if (!Domain.empty()) text += "; $Domain=\"" + Domain + "\"";
  return text;
}

// A Max-Age counts from the moment the cookie came, so that a cookie told
// to last 0 seconds lapses at once and one told to last an hour lapses
// after it.
TDateTime TKvCookieRFC2109::ExpiryTime() const {
  if (Version >= 1 && MaxAge >= 0) return IncSecond(receivedAt_, MaxAge);
  return TKvNetscapeCookie::ExpiryTime();
}

void TKvCookieRFC2965::LoadAttributes(const TAttributes& attributes) {
  TKvCookieRFC2109::LoadAttributes(attributes);
  CommentURL = ValueOf(attributes, "COMMENTURL");
  Discard = attributes.contains("DISCARD");
  // A Port without a value still binds the cookie, to OriginPort (see PortMatches).
  PortSpecified = attributes.contains("PORT");
  PortList.clear();
  std::string_view ports = ValueOf(attributes, "PORT");
  if (ports.empty()) return;
  // "80, 8080" gives 80 and 8080; a bad number throws from PortNumber after the earlier ones were
  // added.
  while (true) {
    const std::size_t comma = ports.find(',');
    PortList.push_back(PortNumber(ports.substr(0, comma)));
    if (comma == npos) return;
    ports = ports.substr(comma + 1);
  }
}

void TKvCookieRFC2965::ApplyDefaults(const TKvURI& address) {
  // An explicit domain is always dotted here, and the default comes from the effective host, so
  // "intranet" gets ".intranet.local".
  if (!Domain.empty() && !Domain.starts_with('.')) Domain.insert(0, ".");
  if (Domain.empty()) Domain = "." + EffectiveHost(address.Host);
  // With neither Expires nor Max-Age the cookie is marked Discard.
  if (Expires == kNoDateTime && MaxAge < 0) Discard = true;
}

bool TKvCookieRFC2965::RefusedOnReceipt(const TKvURI& address) const {
  const std::string_view bare = std::string_view(Domain).substr(Domain.starts_with('.') ? 1 : 0);
  // Host "intranet" with domain ".intranet.local" passes: the domain has an inner dot, the
  // effective host "intranet.local" equals it without its dot, and the raw host does not end in
  // it, so it is not too deep.
  const bool accepted = Version == 1 && StartsText(Path, address.Path) &&
                        (bare.find('.') != npos || SameText(Domain, ".local")) &&
                        DomainMatches(EffectiveHost(address.Host), Domain) &&
                        !TooDeepBelow(address.Host, Domain) && PortMatches(address.Port);
  return !accepted;
}

bool TKvCookieRFC2965::MatchesRequest(const TKvURI& address, bool secure) const {
  return TKvCookieRFC2109::MatchesRequest(address, secure) && PortMatches(address.Port);
}

std::string TKvCookieRFC2965::CookieHeaderText() const {
  std::string text = TKvCookieRFC2109::CookieHeaderText();
  if (!PortSpecified) return text;
  // A bare Port echoes as "; $Port", and a list as '; $Port="80,8080"'.
  if (PortList.empty()) return text + "; $Port";
  text += "; $Port=\"";
  for (std::size_t i = 0; i < PortList.size(); ++i) text += (i == 0 ? "" : ",") + IntToStr(PortList[i]);
  return text + "\"";
}

bool TKvCookieRFC2965::PortMatches(std::string_view portText) const {
  if (!PortSpecified) return true;
  // An empty or non-numeric port text counts as 80.
  const std::int32_t port = StrToIntDef(portText, 80);
  if (PortList.empty()) return port == OriginPort;
  return std::find(PortList.begin(), PortList.end(), port) != PortList.end();
}
