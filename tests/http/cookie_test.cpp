/*
 * Exercises the cookie layer: splitting a Set-Cookie header into cookie texts, breaking one text
 * into attributes, matching hosts against domains, and filling the fields of both cookie classes
 * through ParseSetCookie. The Cookies helper drives NextCookie until the header view is used up,
 * so the split cases compare whole sequences rather than single calls. Relative lifetimes are
 * measured from the moment of parsing, so the expiry cases bracket each parse between two Now()
 * readings and accept anything in between.
 */
#include "http/cookie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/internet_date.h"
#include "rtl/exception.h"
#include "tests/fixtures/failures.h"

namespace {

// Every cookie text that NextCookie takes off `header`, in order.
std::vector<std::string> Cookies(std::string_view header) {
  std::vector<std::string> cookies;
  std::string cookie;
  // The loop relies on every NextCookie call shortening `header`. A call that returns false, for
  // an empty piece between commas, adds nothing, so ", a=1,, b=2," yields only two cookies.
  while (!header.empty()) {
    if (NextCookie(header, cookie)) cookies.push_back(cookie);
  }
  return cookies;
}

// A comma ends a cookie unless it lies inside double quotes or inside the date of an expires
// attribute, whose name may have any case and blanks around '='. The last case shows that other
// names do not protect the date: after "max=" the comma splits. An unclosed quote keeps the rest
// of the header in one cookie. Outer blanks are trimmed and inner ones are kept.
TEST(NextCookie, SplitsAtCommasOutsideQuotesAndDates) {
  struct {
    const char* header;
    std::vector<std::string> cookies;
  } const cases[] = {
      {"", {}},
      {" \t ", {}},
      {"a=1", {"a=1"}},
      {"a=1, b=2", {"a=1", "b=2"}},
      {"a=1; path=/, b=2; path=/x", {"a=1; path=/", "b=2; path=/x"}},
      {"  a=1 ;  secure ,b=2  ", {"a=1 ;  secure", "b=2"}},
      {"secure, b=2", {"secure", "b=2"}},
      {", a=1,, b=2,", {"a=1", "b=2"}},
      {"a=1;", {"a=1;"}},
      {"a=1;  ", {"a=1;"}},
      {"a=\"x,y\"; path=/, b=2", {"a=\"x,y\"; path=/", "b=2"}},
      {"a=\"x,y\"", {"a=\"x,y\""}},
      {"a=\"x\" rest, b=2", {"a=\"x\" rest", "b=2"}},
      {"a=\"open, b=2", {"a=\"open, b=2"}},
      {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT, b=2",
       {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT", "b=2"}},
      {"a=1; EXPIRES = Wed, 09 Jun 2021 10:18:14 GMT; path=/, b=2",
       {"a=1; EXPIRES = Wed, 09 Jun 2021 10:18:14 GMT; path=/", "b=2"}},
      {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT", {"a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT"}},
      {"a=1; max=Wed, 09 Jun 2021, b=2", {"a=1; max=Wed", "09 Jun 2021", "b=2"}},
  };
  // The header is printed between quotes so that leading and trailing blanks show in a failure
  // message.
  for (const auto& c : cases) EXPECT_EQ(Cookies(c.header), c.cookies) << '"' << c.header << '"';
}

// The blank and the comma are both consumed, and `cookie` is overwritten with the empty text, even
// though the call reports false.
TEST(NextCookie, ReportsAnEmptyTextAndLeavesTheRest) {
  std::string_view header = " , b=2";
  std::string cookie = "old";
  EXPECT_FALSE(NextCookie(header, cookie));
  EXPECT_EQ(cookie, "");
  EXPECT_EQ(header, "b=2");
}

// Names and values are trimmed. A quoted value loses its quotes and may hold ';', and text after
// the closing quote is dropped ("a=  \"x\"junk" gives x). An unclosed quote runs to the end. Items
// without a name are skipped, and only the first '=' splits ("a=x=y").
TEST(SplitAttributes, GivesNamesAndValues) {
  using TItems = std::vector<std::pair<std::string, std::string>>;
  struct {
    const char* text;
    TItems items;
  } const cases[] = {
      {"sid=abc; path=/; HttpOnly", {{"sid", "abc"}, {"path", "/"}, {"HttpOnly", ""}}},
      {"  a = 1 2 ;b=\"x; y\" z; c", {{"a", "1 2"}, {"b", "x; y"}, {"c", ""}}},
      {"a=\"open; b=2", {{"a", "open; b=2"}}},
      {"a=\"x\"", {{"a", "x"}}},
      {"a=  \"x\"junk", {{"a", "x"}}},
      {"=x; b=2", {{"b", "2"}}},
      {"a; b=2", {{"a", ""}, {"b", "2"}}},
      {"a=; b", {{"a", ""}, {"b", ""}}},
      {"a=1;;; secure", {{"a", "1"}, {"secure", ""}}},
      {"a=x=y", {{"a", "x=y"}}},
      {"", {}},
      {"=", {}},
  };
  for (const auto& c : cases) {
    TItems items;
    // Copying into plain pairs lets EXPECT_EQ compare the whole list and print it when it differs.
    for (const TKvCookieAttribute& item : SplitAttributes(c.text)) items.emplace_back(item.Name, item.Value);
    EXPECT_EQ(items, c.items) << '"' << c.text << '"';
  }
}

// Matching ignores case. A domain with a leading dot matches the bare host and its subdomains, but
// not a host that only ends in the same letters ("wwwexample.com"). A domain without the dot
// matches only exactly. For numeric addresses, only an exact match counts.
TEST(DomainMatches, FollowsTheDomainRules) {
  struct {
    const char* host;
    const char* domain;
    bool matches;
  } const cases[] = {
      {"www.example.com", ".example.com", true},
      {"WWW.Example.COM", ".example.com", true},
      {"example.com", ".example.com", true},
      {"wwwexample.com", ".example.com", false},
      {"example.com", "example.com", true},
      {"www.example.com", "example.com", false},
      {".example.com", ".example.com", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", ".0.0.1", false},
      {"x.127.0.0.1", ".127.0.0.1", false},
      {"localhost.local", ".local", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DomainMatches(c.host, c.domain), c.matches) << c.host << " / " << c.domain;
  }
  // "localhost" gains ".local", which is why "localhost.local" matches ".local" above; a dotted
  // name is returned unchanged.
  EXPECT_EQ(EffectiveHost("localhost"), "localhost.local");
  EXPECT_EQ(EffectiveHost("www.example.com"), "www.example.com");
}

TEST(ParseSetCookie, TakesTheAttributes) {
  TKvCookieRFC2109 cookie;
  cookie.ParseSetCookie("sid=abc; path=/; HttpOnly");
  EXPECT_EQ(cookie.CookieName, "sid");
  EXPECT_EQ(cookie.Value, "abc");
  EXPECT_EQ(cookie.Path, "/");
  EXPECT_TRUE(cookie.HttpOnly);
  EXPECT_FALSE(cookie.Secure);
  EXPECT_EQ(cookie.Domain, "");
  EXPECT_EQ(cookie.Expires, kNoDateTime);

  TKvCookieRFC2109 other;
  // Attribute names match without case. A port on Domain is cut off, an empty path becomes "/",
  // the first Version wins over the later one, and a quoted Comment keeps its ';'.
  other.ParseSetCookie(
      "n=v; Domain=example.com:8080; path=; Version=1; version=2; Max-Age=60; Comment=\"a; b\"; secure");
  EXPECT_EQ(other.Domain, "example.com");
  EXPECT_EQ(other.Path, "/");
  EXPECT_EQ(other.Version, 1);
  EXPECT_EQ(other.MaxAge, 60);
  EXPECT_EQ(other.Comment, "a; b");
  EXPECT_TRUE(other.Secure);

  TKvCookieRFC2965 cookie2;
  cookie2.ParseSetCookie("n=v; CommentURL=\"http://x/\"; Discard; Port=\" 80 , 8080\"");
  EXPECT_EQ(cookie2.Version, 0);  // none given: the cookie is refused
  EXPECT_EQ(cookie2.CommentURL, "http://x/");
  EXPECT_TRUE(cookie2.Discard);
  EXPECT_TRUE(cookie2.PortSpecified);
  // Blanks around each port number and comma are dropped before the numbers are read.
  EXPECT_EQ(cookie2.PortList, (std::vector<std::uint16_t>{80, 8080}));
}

// A whole number of seconds after expires counts like max-age. A negative or unreadable value
// gives no time, a later max-age replaces an expires given in seconds, and an expires given as a
// date wins over max-age (the dated case below).
TEST(ParseSetCookie, ExpiresFromADateOrSeconds) {
  struct {
    const char* text;
    std::int64_t seconds;  // from now; −1: no time
  } const cases[] = {
      {"a=1; expires=3600", 3600}, {"a=1; expires=0", 0},
      {"a=1; expires=-1", -1},     {"a=1; expires=soon", -1},
      {"a=1; max-age=60", 60},     {"a=1; max-age=x", -1},
      {"a=1; max-age=-5", -1},     {"a=1; expires=-1; max-age=0", 0},
  };
  for (const auto& c : cases) {
    const TDateTime before = Now();
    TKvCookieRFC2109 cookie;
    cookie.ParseSetCookie(c.text);
    const TDateTime after = Now();
    if (c.seconds < 0) {
      EXPECT_EQ(cookie.Expires, kNoDateTime) << c.text;
    } else {
      // The small slack absorbs floating-point rounding in IncSecond, so exact boundary values
      // still pass.
      EXPECT_GE(cookie.Expires, IncSecond(before, c.seconds) - 1e-9) << c.text;
      EXPECT_LE(cookie.Expires, IncSecond(after, c.seconds) + 1e-9) << c.text;
    }
  }
  TKvCookieRFC2109 dated;
  dated.ParseSetCookie("a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT; max-age=60");
  EXPECT_EQ(dated.Expires, InternetDateToLocal("Wed, 09 Jun 2021 10:18:14 GMT"));
}

TEST(ParseSetCookie, APortListOfAnythingButPortNumbersFails) {
  // An item that is not a number, an empty item, a value out of the 16-bit port range, a negative
  // value and a number split by a blank all throw.
  for (const char* ports : {"80,x", "80,", "70000", "-1", "8 0"}) {
    TKvCookieRFC2965 cookie;
    EXPECT_THROW(cookie.ParseSetCookie("a=1; Version=1; Port=\"" + std::string(ports) + "\""), EConvertError)
        << ports;
  }
  TKvCookieRFC2965 cookie;
  // This second check also pins the text of the conversion failure for the first bad item.
  ExpectFailure<EConvertError>([&] { cookie.ParseSetCookie("a=1; Version=1; Port=\"80,x\""); },
                               "'x' is not a valid integer value");
}

// A fresh cookie uses -1 for "no max-age". Its Version is 1 for the RFC 2965 class but 0 for the
// RFC 2109 one.
TEST(Cookies, StartEmpty) {
  const TKvCookieRFC2965 cookie;
  EXPECT_EQ(cookie.Domain, "");
  EXPECT_EQ(cookie.Expires, kNoDateTime);
  EXPECT_FALSE(cookie.HttpOnly);
  EXPECT_EQ(cookie.CookieName, "");
  EXPECT_EQ(cookie.Path, "");
  EXPECT_FALSE(cookie.Secure);
  EXPECT_EQ(cookie.Value, "");
  EXPECT_EQ(cookie.MaxAge, -1);
  EXPECT_EQ(cookie.Version, 1);
  EXPECT_EQ(cookie.Comment, "");
  EXPECT_EQ(cookie.CommentURL, "");
  EXPECT_FALSE(cookie.Discard);
  EXPECT_TRUE(cookie.PortList.empty());
  EXPECT_FALSE(cookie.PortSpecified);
  EXPECT_EQ(TKvCookieRFC2109().Version, 0);
}

}  // namespace
