/*
 * Runs a TKvHTTP client against scripted loopback servers and compares the raw request heads each
 * server received. A server records the text of each connection, and Received(n) returns
 * connection n's text. Cookies set by one response must show up in the next request's head on the
 * same connection, subject to secure, lapse, domain and replacement rules. Other tests cover how
 * the client makes, owns, watches or frees its cookie store, and how a bad cookie ends a download.
 */
#include <gtest/gtest.h>

#include "http/http_exceptions.h"
#include "rtl/exception.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/http/http_fixture.h"

namespace {

// Every download in this file requests this path, so ProgramHead can rebuild the exact head the
// server should see.
constexpr const char* kProgramPath = "/Downloads/Plexaro35.exe";

// The request head of a download of the program from `host`, up to its
// last header line.
std::string ProgramHead(const std::string& host) {
  return "GET /Downloads/Plexaro35.exe HTTP/1.1\r\nHost: " + host +
         "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
         "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n";
}

// `cookieLines` is empty when the second request must carry no cookie at all.
struct TCookieCase {
  const char* name;
  std::string firstResponse;
  std::string cookieLines;  // at the end of the second request head
  // The default is an address; the dotless-host case sets "localhost" instead.
  const char* host = "127.0.0.1";
};

TEST(ClientCookies, TheSecondRequestCarriesWhatTheFirstResponseSet) {
  // Whenever cookies are sent, this version line follows them in these cases.
  const std::string version1 = "Cookie2: $Version=\"1\"\r\n";
  // In "NeverSent", a secure cookie over plain http, an empty value, Max-Age=0 and a past date are
  // all left out, so only k goes. Names match without regard to case: A=3 takes a's place ahead of
  // b. A 404 still has its cookies stored.
  const std::vector<TCookieCase> cases = {
      {"OneCookie", Reply("200 OK", "Set-Cookie: sid=abc; path=/\r\n", "a"),
       "Cookie: sid=abc\r\n" + version1},
      {"TwoLines", Reply("200 OK", "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", "a"),
       "Cookie: a=1\r\nCookie: b=2\r\n" + version1},
      {"TwoInOneLine", Reply("200 OK", "Set-Cookie: a=1, b=2\r\n", "a"),
       "Cookie: a=1\r\nCookie: b=2\r\n" + version1},
      {"ACommaInADate",
       Reply("200 OK", "Set-Cookie: a=1; expires=Fri, 09 Jun 2102 10:18:14 GMT, b=2\r\n", "a"),
       "Cookie: a=1\r\nCookie: b=2\r\n" + version1},
      {"NeverSent",
       Reply("200 OK",
             "Set-Cookie: s=1; secure\r\nSet-Cookie: e=\r\nSet-Cookie: m=1; Max-Age=0\r\n"
             "Set-Cookie: p=1; expires=Wed, 09 Jun 2021 10:18:14 GMT\r\nSet-Cookie: k=1\r\n",
             "a"),
       "Cookie: k=1\r\n" + version1},
      {"SameNameOtherPathReplacesInPlace",
       Reply("200 OK", "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nSet-Cookie: A=3; path=/Downloads/\r\n",
             "a"),
       "Cookie: A=3\r\nCookie: b=2\r\n" + version1},
      {"Set-Cookie2WithoutVersionIsRefused", Reply("200 OK", "Set-Cookie2: c=1\r\n", "a"), ""},
      {"InterimHeadsToo",
       "HTTP/1.1 100 Continue\r\nSet-Cookie: i=1\r\n\r\n" + Reply("200 OK", "Set-Cookie: f=1\r\n", "a"),
       "Cookie: i=1\r\nCookie: f=1\r\n" + version1},
      {"ARefusedResponseToo", Reply("404 Not Found", "Set-Cookie: r=1\r\n", "gone"),
       "Cookie: r=1\r\n" + version1},
      {"AHostWithoutADot", Reply("200 OK", "Set-Cookie: sid=abc\r\n", "a"), "", "localhost"},
      // A "Set-Cookie2" text displaces the first "Set-Cookie" text of its
      // name; refused for want of a version, it leaves in view what it
      // displaced.
      {"Set-Cookie2DisplacesTheFirstOfItsName",
       Reply("200 OK", "Set-Cookie: a=1, b=2, A=3\r\nSet-Cookie2: A=4\r\n", "a"),
       "Cookie: b=2\r\nCookie: A=3\r\n" + version1},
      // Each displaces one: the second "a" text goes as well, and the third
      // finds none left.
      {"EachSet-Cookie2DisplacesOne",
       Reply("200 OK", "Set-Cookie: a=1, b=2, A=3, c=4\r\nSet-Cookie2: A=5, a=6, a=7\r\n", "a"),
       "Cookie: b=2\r\nCookie: c=4\r\n" + version1},
      {"Set-Cookie2OfAnotherName", Reply("200 OK", "Set-Cookie: a=1, b=2\r\nSet-Cookie2: c=3\r\n", "a"),
       "Cookie: a=1\r\nCookie: b=2\r\n" + version1},
  };
  for (const TCookieCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One connection answers both downloads: first the case's response, then a plain 200.
    TLoopbackServer server({Answer({c.firstResponse, Reply("200 OK", "", "b")})});
    TKvHTTP client;
    // The port is part of the Host line ProgramHead writes, so it is part of `host` too.
    const std::string host = std::string(c.host) + ":" + std::to_string(server.Port());
    TMemoryStream body;
    // Only the 404 case throws here; its cookies must still reach the second request.
    try {
      client.Download("http://" + host + kProgramPath, body);
    } catch (const EKvHTTPProtocolException&) {
    }
    // By now the client has made and owns a store, even in cases where nothing is sent back.
    EXPECT_NE(client.CookieManager(), nullptr);
    EXPECT_TRUE(client.OwnsCookieManager());
    client.Download("http://" + host + kProgramPath, body);
    client.CloseConnection();
    ASSERT_TRUE(server.WaitForFinished(1));
    // Both requests went over the first connection: the first head carries no cookie, and the
    // second ends with the case's lines.
    EXPECT_EQ(server.Received(0), ProgramHead(host) + "\r\n" + ProgramHead(host) + c.cookieLines + "\r\n");
  }
}

// A cookie marked secure that came over https goes back over https only;
// one without the mark goes both ways.
TEST(ClientCookies, ASecureCookieGoesOnlyOverHttps) {
  // The TLS server reads two requests on one connection. Its first reply sets one secure cookie
  // and one plain cookie.
  TLoopbackServer tls({{TServerStep::StartTls(), TServerStep::ReadRequest(),
                        TServerStep::Send(Reply("200 OK", "Set-Cookie: s=1; Secure\r\nSet-Cookie: p=2\r\n", "a")),
                        TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "b")),
                        TServerStep::AwaitClose()}},
                      TTestCertificates::Trusted().Identity(TCertificateKind::Good));
  TLoopbackServer plain({Answer({Reply("200 OK", "", "c")})});
  const std::string secureHost = "127.0.0.1:" + std::to_string(tls.Port());
  const std::string plainHost = "127.0.0.1:" + std::to_string(plain.Port());
  TKvHTTP client;
  TMemoryStream body;
  // Two https requests go to one port, then one plain http request goes to another port on the
  // same host. The cookies' domain is the host without its port, so both servers qualify.
  client.Download("https://" + secureHost + kProgramPath, body);
  client.Download("https://" + secureHost + kProgramPath, body);
  client.Download("http://" + plainHost + kProgramPath, body);
  client.CloseConnection();
  ASSERT_TRUE(tls.WaitForFinished(1));
  ASSERT_TRUE(plain.WaitForFinished(1));
  const std::string version1 = "Cookie2: $Version=\"1\"\r\n";
  EXPECT_EQ(tls.Received(0), ProgramHead(secureHost) + "\r\n" + ProgramHead(secureHost) +
                                 "Cookie: s=1\r\nCookie: p=2\r\n" + version1 + "\r\n");
  // Over plain http only p goes; s stays back because of its secure mark.
  EXPECT_EQ(plain.Received(0), ProgramHead(plainHost) + "Cookie: p=2\r\n" + version1 + "\r\n");
}

// A dotless host's cookie is kept in the store, stored under the host with a dot put in front.
TEST_F(HttpTest, ADotlessHostsCookieIsKept) {
  Serve({Answer({Reply("200 OK", "Set-Cookie: sid=abc\r\n", "a")})});
  TMemoryStream body;
  client_.Download("http://localhost:" + std::to_string(server_->Port()) + kProgramPath, body);
  const TKvCookieList& cookies = client_.CookieManager()->CookieCollection().CookieList();
  ASSERT_EQ(cookies.Count(), 1u);
  EXPECT_EQ(cookies[0].Domain, ".localhost");
}

// With AllowCookies false the client never makes a store, so the Set-Cookie is dropped.
TEST_F(HttpTest, WithoutCookiesNoStoreIsMadeAndNoCookieSent) {
  Serve({Answer({Reply("200 OK", "Set-Cookie: sid=abc\r\n", "a"), Reply("200 OK", "", "b")})});
  client_.AllowCookies = false;
  TMemoryStream body;
  client_.Download(Url(kProgramPath), body);
  client_.Download(Url(kProgramPath), body);
  EXPECT_EQ(client_.CookieManager(), nullptr);
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  // Searching for "Cookie" also rules out a "Cookie2" line.
  EXPECT_EQ(server_->Received(0).find("Cookie"), std::string::npos);
}

// The 404 page's META tag sets m=meta, and later Set-Cookie headers try to set m again.
TEST_F(HttpTest, AMetaTagCookieIsTakenAtEveryLaterResponse) {
  const std::string page =
      "<html><head><META HTTP-EQUIV=\"Set-Cookie\" CONTENT=\"m=meta\"></head><body>gone</body></html>";
  Serve({Answer({Reply("404 Not Found", "Content-Type: text/html\r\n", page),
                 Reply("200 OK", "Set-Cookie: m=2\r\n", "a"), Reply("200 OK", "Set-Cookie: m=3\r\n", "b"),
                 Reply("200 OK", "", "c")})});
  TMemoryStream body;
  // The 404 makes this download throw, but the page's META cookie is still taken.
  EXPECT_THROW(client_.Download(Url("/x"), body), EKvHTTPProtocolException);
  for (int i = 0; i < 3; ++i) client_.Download(Url("/x"), body);
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  const std::string received = server_->Received(0);
  const std::string sent = "Cookie: m=meta\r\nCookie2: $Version=\"1\"\r\n\r\n";
  // Taken first at the second response, whose head came before the page's
  // meta lines were known; then again after each Set-Cookie of its name.
  std::size_t heads = 0;
  // Each match restarts the search one byte later, so every occurrence of the head's tail is
  // counted.
  for (std::size_t at = received.find(sent); at != std::string::npos; at = received.find(sent, at + 1))
    ++heads;
  EXPECT_EQ(heads, 2u);
  // Neither header value of m is ever sent, because the META cookie takes m back before the next
  // request.
  EXPECT_EQ(received.find("Cookie: m=2"), std::string::npos);
  EXPECT_EQ(received.find("Cookie: m=3"), std::string::npos);
}

// The Set-Cookie2 line's port list holds "x", which cannot be read as a port number.
TEST_F(HttpTest, ABadPortListEndsTheDownloadAndLeavesTheClientSound) {
  Serve({Answer({Reply("200 OK", "Set-Cookie: a=1\r\nSet-Cookie2: b=1; Version=1; Port=\"80,x\"\r\n", "a")}),
         Answer({Reply("200 OK", "", "b")})});
  TMemoryStream body;
  // The conversion error comes out of Download with its own message, not as a protocol error.
  ExpectFailure<EConvertError>([&] { client_.Download(Url(kProgramPath), body); },
                               "'x' is not a valid integer value");
  // The rest of the response cannot be taken for the next one's.
  EXPECT_FALSE(client_.IOHandler()->IsOpen());
  // With the first connection closed, this request goes to the server's second connection, which
  // is answered by the second Answer.
  client_.Download(Url(kProgramPath), body);
  ASSERT_TRUE(server_->WaitForFinished(1));
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(2));
  // The second connection's head carries a=1: the Set-Cookie that came before the bad line was
  // kept. substr(6) strips "Host: ", which is 6 characters, from the host line.
  EXPECT_EQ(server_->Received(1),
            ProgramHead(HostLine().substr(6)) + "Cookie: a=1\r\nCookie2: $Version=\"1\"\r\n\r\n");
}

// The outside store lives only inside the braces below. Once it is destroyed, the client no longer
// points at it.
TEST_F(HttpTest, AStoreFromOutsideIsWatchedAndTheOwnOneFreed) {
  Serve({Answer({Reply("200 OK", "Set-Cookie: a=1\r\n", "x"), Reply("200 OK", "Set-Cookie: a=1\r\n", "y")})});
  TMemoryStream body;
  {
    TKvCookieManager outside;
    client_.SetCookieManager(&outside);
    EXPECT_FALSE(client_.OwnsCookieManager());
    // Turning cookies off does not stop a store that was set from outside.
    client_.AllowCookies = false;
    client_.Download(Url("/x"), body);  // a store that is set takes cookies all the same
    EXPECT_EQ(outside.CookieCollection().CookieList().Count(), 1u);
  }
  EXPECT_EQ(client_.CookieManager(), nullptr);

  // With cookies on again and no store left, the next download makes a store the client owns.
  client_.AllowCookies = true;
  client_.Download(Url("/x"), body);
  ASSERT_NE(client_.CookieManager(), nullptr);
  EXPECT_TRUE(client_.OwnsCookieManager());
  bool ownFreed = false;
  // OnDestroy of the owned store shows whether setting another store frees it.
  client_.CookieManager()->OnDestroy = [&](TKvCookieManager*, TKvCookies*) { ownFreed = true; };
  TKvCookieManager other;
  client_.SetCookieManager(&other);
  EXPECT_TRUE(ownFreed);
  EXPECT_EQ(client_.CookieManager(), &other);
  EXPECT_FALSE(client_.OwnsCookieManager());
}

}  // namespace
