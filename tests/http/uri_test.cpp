/*
 * Checks how TKvURI splits an address text into its fields, how Compose writes the fields back,
 * and how MergePath resolves a relative path against a base. The parse and compose cases are
 * tables, and a parameterised test runs once per row, named by PrintTo and CaseName. Other tests
 * check that Text keeps the whole address with its slashes normalised, that Parse on a used object
 * resets every field, that a composed address parses back to the same fields, and that Compose
 * fails without a protocol or host.
 */
#include "http/uri.h"

#include <gtest/gtest.h>

#include "http/http_exceptions.h"
#include "tests/fixtures/case_name.h"

namespace {

// One parse row: the text, the value every field must hold after parsing it, and the request
// target. An empty string means the field must come out empty.
struct TParseCase {
  std::string name;
  std::string text;
  std::string protocol, username, password, host, port, path, document, params, bookmark;
  TKvIPVersion ipVersion;
  std::string target;
};

// Gives gtest the row's name to print for a failing parameter, instead of a byte dump of the
// struct.
void PrintTo(const TParseCase& parseCase, std::ostream* out) { *out << parseCase.name; }

class AddressParsing : public testing::TestWithParam<TParseCase> {};

// Compares every field, not only the ones the row's text contains, so a value landing in the wrong
// field fails as well.
TEST_P(AddressParsing, SplitsTheAddressIntoItsFields) {
  const TParseCase& c = GetParam();
  const TKvURI address(c.text);
  EXPECT_EQ(address.Protocol, c.protocol);
  EXPECT_EQ(address.Username, c.username);
  EXPECT_EQ(address.Password, c.password);
  EXPECT_EQ(address.Host, c.host);
  EXPECT_EQ(address.Port, c.port);
  EXPECT_EQ(address.Path, c.path);
  EXPECT_EQ(address.Document, c.document);
  EXPECT_EQ(address.Params, c.params);
  EXPECT_EQ(address.Bookmark, c.bookmark);
  EXPECT_EQ(address.IPVersion, c.ipVersion);
  EXPECT_EQ(address.RequestTarget(), c.target);
}

// Short names keep the table's columns narrow. v4 is expected for every row whose host is not
// bracketed, including rows with no host at all.
constexpr auto v4 = TKvIPVersion::Kv_IPv4;
constexpr auto v6 = TKvIPVersion::Kv_IPv6;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, AddressParsing, testing::Values(
  //         name                text                                              protocol username password host             port    path           document         params      bookmark  ip  target
  TParseCase{"ProgramAddress",   "http://www.korvel.dk/Downloads/Plexaro35.exe",   "http", "",  "",  "www.korvel.dk", "",     "/Downloads/", "Plexaro35.exe", "",         "",       v4, "/Downloads/Plexaro35.exe"},
  TParseCase{"NoPath",           "http://server",                                  "http", "",  "",  "server",        "",     "/",           "",              "",         "",       v4, "/"},
  TParseCase{"Port",             "http://server:8080/a/b.exe",                     "http", "",  "",  "server",        "8080", "/a/",         "b.exe",         "",         "",       v4, "/a/b.exe"},
  TParseCase{"PortNotANumber",   "http://server:080x/",                            "http", "",  "",  "server",        "080x", "/",           "",              "",         "",       v4, "/"},
  TParseCase{"CapitalScheme",    "HTTP://server/x",                                "HTTP", "",  "",  "server",        "",     "/",           "x",             "",         "",       v4, "/x"},
  TParseCase{"UserAndPassword",  "http://u:p@server/x",                            "http", "u", "p", "server",        "",     "/",           "x",             "",         "",       v4, "/x"},
  TParseCase{"UserOnly",         "http://u@server/x",                              "http", "u", "",  "server",        "",     "/",           "x",             "",         "",       v4, "/x"},
  TParseCase{"PasswordOnly",     "http://:p@server/x",                             "http", "",  "",  "server",        "",     "/",           "x",             "",         "",       v4, "/x"},
  TParseCase{"BracketedIPv6",    "http://[::1]:81/x",                              "http", "",  "",  "::1",           "81",   "/",           "x",             "",         "",       v6, "/x"},
  TParseCase{"Fragment",         "http://server/d/f.exe#top",                      "http", "",  "",  "server",        "",     "/d/",         "f.exe",         "",         "top",    v4, "/d/f.exe"},
  TParseCase{"HashInQuery",      "http://server/d/f.exe?a=1#top",                  "http", "",  "",  "server",        "",     "/d/",         "f.exe",         "a=1#top",  "",       v4, "/d/f.exe?a=1#top"},
  TParseCase{"Backslashes",      "http://server\\d\\f.exe",                        "http", "",  "",  "server",        "",     "/d/",         "f.exe",         "",         "",       v4, "/d/f.exe"},
  TParseCase{"BackslashInQuery", "http://server/d/f?x=a\\b",                       "http", "",  "",  "server",        "",     "/d/",         "f",             "x=a\\b",   "",       v4, "/d/f?x=a\\b"},
  TParseCase{"SpaceAndPercent",  "http://server/my dir/a%20b.exe",                 "http", "",  "",  "server",        "",     "/my dir/",    "a%20b.exe",     "",         "",       v4, "/my%20dir/a%20b.exe"},
  TParseCase{"BareName",         "Plexaro35.exe",                                  "",     "",  "",  "",              "",     "",            "Plexaro35.exe", "",         "",       v4, "Plexaro35.exe"},
  TParseCase{"RelativePath",     "sub/dir/f.exe?q=1",                              "",     "",  "",  "",              "",     "sub/dir/",    "f.exe",         "q=1",      "",       v4, "sub/dir/f.exe?q=1"},
  TParseCase{"Empty",            "",                                               "",     "",  "",  "",              "",     "",            "",              "",         "",       v4, ""}),
  CaseName<TParseCase>);
// clang-format on

TEST(Address, TextKeepsTheWholeAddressWithSlashesNormalised) {
  // Backslashes turn into slashes only before the query or fragment. In "?x=\\" and "#a\\b" the
  // backslash after the mark is kept.
  EXPECT_EQ(TKvURI("http://server\\d\\f.exe?x=\\").Text, "http://server/d/f.exe?x=\\");
  EXPECT_EQ(TKvURI("d\\f.exe#a\\b").Text, "d/f.exe#a\\b");
}

// Parse on an object that already holds a full address must clear user info, port, params and
// bookmark, and set the version back to IPv4. Fields the new text lacks must not keep the old
// values.
TEST(Address, ParseReplacesEveryField) {
  TKvURI address("http://u:p@[::1]:81/d/f.exe?a#b");
  address.Parse("x.exe");
  EXPECT_EQ(address.Protocol, "");
  EXPECT_EQ(address.Username, "");
  EXPECT_EQ(address.Password, "");
  EXPECT_EQ(address.Host, "");
  EXPECT_EQ(address.Port, "");
  EXPECT_EQ(address.Path, "");
  EXPECT_EQ(address.Params, "");
  EXPECT_EQ(address.Bookmark, "");
  EXPECT_EQ(address.IPVersion, TKvIPVersion::Kv_IPv4);
  EXPECT_EQ(address.Text, "x.exe");
  EXPECT_EQ(address.Document, "x.exe");
}

// One compose row: plain is Compose() with no options, and the last column is Compose with both
// user info and bookmark.
struct TComposeCase {
  std::string name;
  std::string text;
  std::string plain;
  std::string withUserInfoAndBookmark;
};

void PrintTo(const TComposeCase& composeCase, std::ostream* out) { *out << composeCase.name; }

class AddressComposing : public testing::TestWithParam<TComposeCase> {};

TEST_P(AddressComposing, WritesTheAddressBack) {
  const TComposeCase& c = GetParam();
  const TKvURI address(c.text);
  EXPECT_EQ(address.Compose(), c.plain);
  // Both options together show that user info and bookmark are written only on request. The params
  // ("?q") appear in both forms.
  EXPECT_EQ(address.Compose({TKvURIOption::WithUserInfo, TKvURIOption::WithBookmark}),
            c.withUserInfoAndBookmark);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Addresses, AddressComposing, testing::Values(
  TComposeCase{"ProgramAddress",    "http://www.korvel.dk/Downloads/Plexaro35.exe", "http://www.korvel.dk/Downloads/Plexaro35.exe", "http://www.korvel.dk/Downloads/Plexaro35.exe"},
  TComposeCase{"DefaultPortLeftOut","HTTP://u:p@server:80/d/f.exe#top",             "HTTP://server/d/f.exe",                        "HTTP://u:p@server/d/f.exe#top"},
  TComposeCase{"HttpsDefault",      "https://u@server:443/?q",                      "https://server/?q",                            "https://u@server/?q"},
  TComposeCase{"FtpDefault",        "ftp://server:21/x",                            "ftp://server/x",                               "ftp://server/x"},
  TComposeCase{"PortComparedAsText","http://server:080/x",                          "http://server:080/x",                          "http://server:080/x"},
  TComposeCase{"OtherPort",         "http://server:8080/x",                         "http://server:8080/x",                         "http://server:8080/x"},
  TComposeCase{"OtherScheme",       "gopher://server:70/x",                         "gopher://server:70/x",                         "gopher://server:70/x"},
  TComposeCase{"PasswordWithoutUser","http://:p@server/x",                          "http://server/x",                              "http://server/x"},
  TComposeCase{"IPv6InBrackets",    "http://[::1]:81/x",                            "http://[::1]:81/x",                            "http://[::1]:81/x"}),
  CaseName<TComposeCase>);
// clang-format on

TEST(Address, ComposedAddressParsesToTheSameFields) {
  // Round trip: Compose brackets the IPv6 host, so parsing its output again gives the same host,
  // port and version, and does not split the address at a colon.
  const TKvURI address("http://u:p@[fe80::1]:8080/d/f.exe#top");
  const TKvURI again(address.Compose({TKvURIOption::WithUserInfo, TKvURIOption::WithBookmark}));
  EXPECT_EQ(again.Host, "fe80::1");
  EXPECT_EQ(again.Port, "8080");
  EXPECT_EQ(again.IPVersion, TKvIPVersion::Kv_IPv6);
  EXPECT_EQ(again.Username, "u");
  EXPECT_EQ(again.Bookmark, "top");
}

TEST(Address, ComposeNeedsProtocolAndHost) {
  // Returns "no failure" when Compose returns normally, so a missing throw shows up as a wrong
  // message rather than a crash.
  const auto messageOf = [](const TKvURI& address) {
    try {
      address.Compose();
    } catch (const EKvURIException& failure) {
      return failure.Message();
    }
    return std::string("no failure");
  };
  EXPECT_EQ(messageOf(TKvURI("Plexaro35.exe")), "Protocol field is empty");
  // Three slashes leave the host empty while the protocol is set.
  TKvURI noHost("http:///x");
  EXPECT_EQ(messageOf(noHost), "Host field is empty");
  // With both fields empty the protocol message wins, so the protocol is checked before the host.
  noHost.Protocol.clear();
  EXPECT_EQ(messageOf(noHost), "Protocol field is empty");
}

// The rows show the rules. A relative path starting with "/" replaces the base. A base without a
// trailing slash is still treated as a directory ("/a/b" + "c" gives "/a/b/c"). ".." cannot climb
// above the root, repeated slashes collapse, and an empty side yields the other side. A trailing
// slash survives only when the relative part ends in one ("/a/b/" + ".." gives "/a").
TEST(MergePath, ResolvesRelativePathsAgainstTheBase) {
  struct {
    const char* base;
    const char* relative;
    const char* merged;
  } const cases[] = {
      {"/a/b/", "../c/", "/a/c/"},
      {"/a/b", "c", "/a/b/c"},
      {"/a/b/", "/x/y", "/x/y"},
      {"/a/b/c", "../d", "/a/b/d"},
      {"/a/b/", "..", "/a"},
      {"/", "../../x", "/x"},
      {"/a//b/", "c//d/", "/a/b/c/d/"},
      {"", "/Downloads/", "/Downloads/"},
      {"/Downloads/", "", "/Downloads/"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    // The base and relative parts streamed after the check name the failing row.
    EXPECT_EQ(MergePath(c.base, c.relative), c.merged) << c.base << " + " << c.relative;
  }
}

}  // namespace
