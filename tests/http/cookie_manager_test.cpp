/*
 * Exercises TKvCookieManager directly: AddSetCookie and AddSetCookie2 parse header text against
 * the address it came from and decide whether to store a cookie. AppendCookieLines builds the
 * request lines for an address, dropping lapsed cookies first. The tests cover which cookies are
 * taken and where they go, the line format and order, the 50-per-domain and 3000-in-all limits,
 * replacement by name, the events, and bad input. One test passes a clock function so that Max-Age
 * can be checked against a set time.
 */
#include "http/cookie_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rtl/date_time.h"
#include "rtl/exception.h"

namespace {

// An address as the client holds it once resolved: with its port text.
TKvURI Address(const char* url) {
  // Port rules compare against the address's port text, so a URL without a port gets "80", as a
  // resolved address would.
  TKvURI address(url);
  if (address.Port.empty()) address.Port = "80";
  return address;
}

// Returns every line the store appends for a request to `url`. The list is empty only when no
// cookie matches.
std::vector<std::string> LinesFor(TKvCookieManager& store, const char* url, bool secure = false) {
  TKvHeaderList lines(1024);
  store.AppendCookieLines(Address(url), secure, lines);
  return lines.Lines();
}

std::size_t Stored(TKvCookieManager& store) { return store.CookieCollection().CookieList().Count(); }

// `sent` means at least one line comes back for this request.
struct TRequest {
  const char* url;
  bool sent;
  bool secure = false;
};

// `stored` says whether the text leaves one cookie in the store, and `requests` then checks where
// it goes.
struct TReceiptCase {
  const char* name;
  bool setCookie2;
  const char* text;
  const char* from;
  bool stored;
  std::vector<TRequest> requests;
};

TEST(CookieManager, WhichCookiesAreTakenAndWhereTheyGo) {
  const char* const program = "http://www.example.com/Downloads/Plexaro35.exe";
  // Domains match at dot boundaries and without regard to case, so xwww.example.com gets nothing.
  // A Version 1 cookie is refused when the part of the host left of its domain holds a dot, or
  // when its path is not a prefix of the request's. A Set-Cookie2 Port list must hold the sending
  // port, and a bare Port means the sending port only.
  const std::vector<TReceiptCase> cases = {
      {"NoDomainTakesTheHost",
       false,
       "sid=abc; path=/",
       program,
       true,
       {{"http://www.example.com/Downloads/x", true},
        {"http://WWW.EXAMPLE.COM/other/", true},
        {"http://sub.www.example.com/", true},
        {"http://xwww.example.com/", false},
        {"http://example.com/", false}}},
      {"ADotlessHostIsStoredButNeverSent",
       false,
       "a=1",
       "http://localhost/",
       true,
       {{"http://localhost/", false}}},
      {"ADomainWithoutADotIsRefused", false, "a=1; domain=com", program, false, {}},
      {"AnotherDomainIsTakenAndSentOnlyThere",
       false,
       "a=1; domain=other.org",
       program,
       true,
       {{"http://other.org/", true},
        {"http://www.other.org/", true},
        {"http://another.org/", false},
        {"http://www.example.com/", false}}},
      {"APathIsAPrefixWithoutRegardToCase",
       false,
       "a=1; path=/Downloads",
       program,
       true,
       {{program, true},
        {"http://www.example.com/downloads/sub/x", true},
        {"http://www.example.com/x", false}}},
      {"APathNamingTheFileDoesNotMatch",
       false,
       "a=1; path=/Downloads/Plexaro35.exe",
       program,
       true,
       {{program, false}}},
      {"SecureOnlyWithSecureRequests",
       false,
       "a=1; secure",
       program,
       true,
       {{program, false}, {program, true, true}}},
      {"AnEmptyValueIsNeverSent", false, "a=", program, true, {{program, false}}},
      {"Version1WithADomainAbove",
       false,
       "a=1; Version=1; domain=.example.com",
       program,
       true,
       {{"http://www.example.com/", true}, {"http://a.b.example.com/", true}}},
      {"Version1FromTwoLabelsBelowIsRefused",
       false,
       "a=1; Version=1; domain=.example.com",
       "http://a.b.example.com/",
       false,
       {}},
      {"Version1ForATopLevelDomainIsRefused", false, "a=1; Version=1; domain=.com", program, false, {}},
      {"Version1ForAnotherDomainIsRefused", false, "a=1; Version=1; domain=.other.org", program, false, {}},
      {"Version1OutsideItsPathIsRefused",
       false,
       "a=1; Version=1; domain=.example.com; path=/other/",
       program,
       false,
       {}},
      {"Version0IgnoresThePathOnReceipt",
       false,
       "a=1; path=/other/",
       program,
       true,
       {{"http://www.example.com/other/", true}}},
      {"Version1FromAnAddressIsRefused", false, "a=1; Version=1", "http://127.0.0.1/", false, {}},
      {"Set-Cookie2WithoutVersionIsRefused", true, "a=1", program, false, {}},
      {"Set-Cookie2WithADomain",
       true,
       "a=1; Version=1; Domain=example.com",
       program,
       true,
       {{"http://www.example.com/", true},
        {"http://www.example.com:8080/", true},
        {"http://example.org/", false}}},
      {"Set-Cookie2FromADotlessHost",
       true,
       "a=1; Version=1",
       "http://localhost/",
       true,
       {{"http://localhost/", false}}},
      {"Set-Cookie2ForLocal", true, "a=1; Version=1; Domain=.local", "http://localhost/", true, {}},
      {"Set-Cookie2FromTwoLabelsBelowIsRefused",
       true,
       "a=1; Version=1; Domain=.example.com",
       "http://a.b.example.com/",
       false,
       {}},
      {"Set-Cookie2ForListedPorts",
       true,
       "a=1; Version=1; Domain=.example.com; Port=\"80,8080\"",
       program,
       true,
       {{"http://www.example.com/", true},
        {"http://www.example.com:8080/", true},
        {"http://www.example.com:81/", false}}},
      {"Set-Cookie2FromAnUnlistedPortIsRefused",
       true,
       "a=1; Version=1; Domain=.example.com; Port=\"8080\"",
       program,
       false,
       {}},
      {"Set-Cookie2ForItsOwnPort",
       true,
       "a=1; Version=1; Domain=.example.com; Port",
       "http://www.example.com:81/",
       true,
       {{"http://www.example.com:81/", true}, {"http://www.example.com/", false}}},
  };
  for (const TReceiptCase& c : cases) {
    SCOPED_TRACE(c.name);
    TKvCookieManager store;
    if (c.setCookie2) {
      store.AddSetCookie2(c.text, Address(c.from));
    } else {
      store.AddSetCookie(c.text, Address(c.from));
    }
    // Counted before any request, since AppendCookieLines may drop cookies.
    EXPECT_EQ(Stored(store), c.stored ? 1u : 0u);
    for (const TRequest& request : c.requests) {
      EXPECT_EQ(!LinesFor(store, request.url, request.secure).empty(), request.sent) << request.url;
    }
  }
}

// A Version 0 cookie gives a bare "Cookie: name=value" line. Version 1 quotes its value and adds
// $Path and $Domain. Set-Cookie2 cookies go on "Cookie2:" lines, with port spaces removed. The
// lone "Cookie2: $Version" line appears only when no Cookie2 line was made.
TEST(CookieManager, OneLinePerCookieInTheStoresOrder) {
  struct TText {
    bool setCookie2;
    const char* text;
  };
  struct {
    const char* name;
    std::vector<TText> texts;
    std::vector<std::string> lines;
  } const cases[] = {
      {"Version0", {{false, "sid=abc; path=/"}}, {"Cookie: sid=abc", "Cookie2: $Version=\"1\""}},
      {"Version1QuotesItsParts",
       {{false, "a=b c; Version=1; domain=.example.com; path=/"}},
       {"Cookie: $Version=\"1\"; a=\"b c\"; $Path=\"/\"; $Domain=\".example.com\"",
        "Cookie2: $Version=\"1\""}},
      {"Set-Cookie2WithPorts",
       {{true, "a=1; Version=1; Domain=.example.com; Port=\" 80 , 8080\""}},
       {"Cookie2: $Version=\"1\"; a=\"1\"; $Path=\"/\"; $Domain=\".example.com\"; $Port=\"80,8080\""}},
      {"Set-Cookie2WithABarePort",
       {{true, "a=1; Version=1; Domain=.example.com; Port"}},
       {"Cookie2: $Version=\"1\"; a=\"1\"; $Path=\"/\"; $Domain=\".example.com\"; $Port"}},
      {"BothKinds",
       {{false, "x=1"}, {true, "y=2; Version=1; Domain=.example.com"}},
       {"Cookie: x=1", "Cookie2: $Version=\"1\"; y=\"2\"; $Path=\"/\"; $Domain=\".example.com\""}},
      {"SameNameReplacesInPlaceWhateverItsPath",
       {{false, "a=1; path=/"}, {false, "b=2"}, {false, "A=3; path=/Downloads/"}},
       {"Cookie: A=3", "Cookie: b=2", "Cookie2: $Version=\"1\""}},
      {"Set-Cookie2ReplacesSet-CookieOfItsName",
       {{false, "x=1"}, {false, "z=0"}, {true, "X=2; Version=1; Domain=.example.com"}},
       {"Cookie2: $Version=\"1\"; X=\"2\"; $Path=\"/\"; $Domain=\".example.com\"", "Cookie: z=0"}},
  };
  // Every text comes from one address, so the cases differ only in the texts and their order.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKvCookieManager store;
    const TKvURI from = Address("http://www.example.com/Downloads/Plexaro35.exe");
    for (const TText& text : c.texts) {
      if (text.setCookie2) {
        store.AddSetCookie2(text.text, from);
      } else {
        store.AddSetCookie(text.text, from);
      }
    }
    EXPECT_EQ(LinesFor(store, "http://www.example.com/Downloads/Plexaro35.exe"), c.lines);
  }
}

// The cookies that lapse here are Max-Age=0, a past date and "expires=0". Lapsed cookies are still
// counted until lines are made.
TEST(CookieManager, LapsedCookiesAreDroppedBeforeTheLinesAreMade) {
  TKvCookieManager store;
  const TKvURI from = Address("http://www.example.com/Downloads/Plexaro35.exe");
  for (const char* text : {
           "n=1",
           "m=1; Max-Age=0",
           "v=1; Version=1; Domain=.example.com; Max-Age=0",
           "w=1; Version=1; Domain=.example.com; Max-Age=3600",
           "p=1; expires=Wed, 09 Jun 2021 10:18:14 GMT",
           "f=1; expires=Fri, 09 Jun 2102 10:18:14 GMT",
           "z=1; expires=0",
       }) {
    store.AddSetCookie(text, from);
  }
  ASSERT_EQ(Stored(store), 7u);
  // Only n, w and f are sent, in the order they were stored.
  EXPECT_EQ(LinesFor(store, "http://www.example.com/Downloads/"),
            (std::vector<std::string>{
                "Cookie: n=1", "Cookie: $Version=\"1\"; w=\"1\"; $Path=\"/\"; $Domain=\".example.com\"",
                "Cookie: f=1", "Cookie2: $Version=\"1\""}));
  // Making the lines also removed the four lapsed cookies from the store: 7 - 4 = 3.
  EXPECT_EQ(Stored(store), 3u);
}

TEST(CookieManager, AMaxAgeCountsFromTheCookiesArrival) {
  TDateTime now = EncodeDate(2001, 2, 3) + EncodeTime(10, 0, 0, 0);
  // The store's clock is this function, so each change to `now` moves the store's time.
  TKvCookieManager store({}, [&now] { return now; });
  const TKvURI from = Address("http://www.example.com/");
  now = IncSecond(now, 10);  // the cookie comes well after the store was made
  store.AddSetCookie("v=1; Version=1; Domain=.example.com; Max-Age=1", from);
  // Two lines come back: the cookie's own line and the version line after it.
  EXPECT_EQ(LinesFor(store, "http://www.example.com/").size(), 2u);
  now = IncSecond(now, 1);
  // One second after arrival, Max-Age=1 has run out, so the cookie lapses at exactly that point.
  EXPECT_TRUE(LinesFor(store, "http://www.example.com/").empty());
}

// A server may make the store keep 50 cookies of a domain and 3000 in all,
// and no more; a cookie that replaces one of its name is always kept.
TEST(CookieManager, AtMostFiftyCookiesOfADomainAndReplacementsAlways) {
  TKvCookieManager store;
  const TKvURI from = Address("http://www.example.com/");
  for (int i = 0; i < 50; ++i) store.AddSetCookie("c" + std::to_string(i) + "=1", from);
  ASSERT_EQ(Stored(store), 50u);
  // A leading dot or a change of case still names the same domain, so all three are refused at 50.
  for (const char* text : {"c50=1", "d=1; domain=.www.example.com", "e=1; domain=WWW.EXAMPLE.COM"}) {
    store.AddSetCookie(text, from);
    EXPECT_EQ(Stored(store), 50u) << text;
  }
  store.AddSetCookie("other=1; domain=other.org", from);
  EXPECT_EQ(Stored(store), 51u);

  // `list` refers to the store's own list, so it shows every later change.
  const TKvCookieList& list = store.CookieCollection().CookieList();
  store.AddSetCookie("C7=2; path=/Downloads/", from);
  store.AddSetCookie("c8=2; domain=other.org", from);
  EXPECT_EQ(Stored(store), 51u);
  EXPECT_EQ(list[7].CookieName + "=" + list[7].Value + list[7].Path, "C7=2/Downloads/");
  EXPECT_EQ(list[8].Domain + " " + list[8].Value, "other.org 2");
  // c8 has left the domain, which makes room for one more of it.
  store.AddSetCookie("f=1", from);
  // f fills the freed place (index 51); g finds the domain full again, so the count stays 52.
  store.AddSetCookie("g=1", from);
  EXPECT_EQ(Stored(store), 52u);
  EXPECT_EQ(list[51].CookieName, "f");
}

TEST(CookieManager, AtMost3000CookiesInAllAndRoomAgainOnceSomeLapse) {
  TKvCookieManager store;
  const TKvURI from = Address("http://www.example.com/");
  // 60 domains of 50 cookies; two of the first domain lapse at once.
  for (int i = 0; i < 3000; ++i) {
    const std::string lapse = i == 10 || i == 20 ? "; max-age=0" : "";
    store.AddSetCookie(
        "n" + std::to_string(i) + "=1; domain=d" + std::to_string(i / 50) + ".example.org" + lapse, from);
  }
  // The two lapsed cookies still count until they are dropped, so the store is full.
  ASSERT_EQ(Stored(store), 3000u);
  store.AddSetCookie("late=1; domain=new.example.org", from);
  EXPECT_EQ(Stored(store), 3000u);
  // N2999 matches n2999 without regard to case, so it replaces it even though the store is full.
  store.AddSetCookie("N2999=2", from);
  const TKvCookieList& list = store.CookieCollection().CookieList();
  EXPECT_EQ(Stored(store), 3000u);
  EXPECT_EQ(list[2999].CookieName + "=" + list[2999].Value, "N2999=2");

  // Dropping n10 and n20 moves every later cookie forward: n11 to 10, and n21 from 21 to 19.
  store.DropExpired();
  ASSERT_EQ(Stored(store), 2998u);
  EXPECT_EQ(list[10].CookieName, "n11");
  EXPECT_EQ(list.IndexOfName("n21"), 19u);
  EXPECT_EQ(list.IndexOfName("n20"), std::nullopt);
  // n2999 now sits at 2999 - 2 = 2997.
  store.AddSetCookie("n2999=3", from);
  EXPECT_EQ(list[2997].Value, "3");
  for (const char* text : {"late=1; domain=d0.example.org", "later=1; domain=d0.example.org",
                           "latest=1; domain=d0.example.org", "last=1; domain=new.example.org"}) {
    // d0 is back to 48 and the store to 2998, so late and later fit. latest finds d0 at 50 and the
    // store at 3000, and last finds the store full.
    store.AddSetCookie(text, from);
  }
  ASSERT_EQ(Stored(store), 3000u);
  EXPECT_EQ(list[2998].CookieName, "late");
  EXPECT_EQ(list[2999].CookieName, "later");
}

TEST(CookieManager, EventsSeeTheCollectionAndEveryNewCookie) {
  TKvCookies* created = nullptr;
  std::size_t leftAtDestruction = 99;
  std::vector<std::string> asked;
  {
    // The constructor's first argument is called with the collection as the store is made.
    TKvCookieManager store([&](TKvCookieManager*, TKvCookies* collection) { created = collection; });
    EXPECT_EQ(created, &store.CookieCollection());
    // OnNewCookie is asked for each cookie that passed the store's own checks. `accept` starts
    // true, and setting it false refuses the cookie.
    store.OnNewCookie = [&](TKvCookieManager* sender, TKvNetscapeCookie* cookie, bool& accept) {
      EXPECT_EQ(sender, &store);
      asked.push_back(cookie->CookieName + "@" + cookie->Domain);
      EXPECT_TRUE(accept);
      accept = cookie->CookieName != "no";
    };
    store.OnDestroy = [&](TKvCookieManager*, TKvCookies* collection) {
      EXPECT_EQ(collection, created);
      leftAtDestruction = collection->CookieList().Count();
    };
    const TKvURI from = Address("http://www.example.com/");
    store.AddSetCookie("yes=1", from);
    store.AddSetCookie("no=1", from);
    // Refused by the domain rule before the event, so it is never asked about.
    store.AddSetCookie("refused=1; domain=com", from);
    store.AddSetCookie("lapsed=1; max-age=0", from);
    // yes and lapsed are stored; the lapsed one is still counted here.
    EXPECT_EQ(Stored(store), 2u);
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"yes@www.example.com", "no@www.example.com",
                                             "lapsed@www.example.com"}));
  // Only yes is left when OnDestroy runs, because the lapsed cookie is gone by then.
  EXPECT_EQ(leftAtDestruction, 1u);
}

TEST(CookieManager, TextsThatCannotGoBackSafelyAreNotStored) {
  TKvCookieManager store;
  const TKvURI from = Address("http://www.example.com/");
  // Line breaks in a value, in plain or quoted form, a missing name and empty text are each
  // refused outright.
  store.AddSetCookie("a=b\r\nX-Injected: 1", from);
  store.AddSetCookie("a=\"b\nc\"", from);
  store.AddSetCookie("=nameless", from);
  store.AddSetCookie("", from);
  EXPECT_EQ(Stored(store), 0u);
  EXPECT_TRUE(LinesFor(store, "http://www.example.com/").empty());
}

TEST(CookieManager, ABadPortListStoresNothingAndLeavesTheStoreUsable) {
  TKvCookieManager store;
  const TKvURI from = Address("http://www.example.com/");
  store.AddSetCookie("a=1", from);
  // The bad port list throws EConvertError and stores nothing from that text.
  EXPECT_THROW(store.AddSetCookie2("b=1; Version=1; Domain=.example.com; Port=\"80,x\"", from),
               EConvertError);
  store.AddSetCookie2("c=1; Version=1; Domain=.example.com", from);
  // a=1 from before the error and c from after it are both sent. No lone version line is added,
  // because a Cookie2 line is present.
  EXPECT_EQ(LinesFor(store, "http://www.example.com/"),
            (std::vector<std::string>{
                "Cookie: a=1", "Cookie2: $Version=\"1\"; c=\"1\"; $Path=\"/\"; $Domain=\".example.com\""}));
}

}  // namespace
