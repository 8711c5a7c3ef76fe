// Downloads through an HTTP proxy: the loopback server plays the proxy to
// show the exact request, and a real proxy stands in front of nginx.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "http/authentication.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/fixtures/tinyproxy_server.h"

namespace {

// Copies the whole stream into a string for comparison.
std::string Text(TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

// Basic authentication is switched on only when a username is given, so an empty username sends no
// Proxy-Authorization line.
void UseProxy(TKvHTTP& client, std::uint16_t port, const std::string& username = {},
              const std::string& password = {}) {
  client.ProxyParams.ProxyServer = "127.0.0.1";
  client.ProxyParams.ProxyPort = port;
  client.ProxyParams.ProxyUsername = username;
  client.ProxyParams.ProxyPassword = password;
  client.ProxyParams.BasicAuthentication = !username.empty();
}

// A complete response with a two-byte body. The next two lines are the Accept, Accept-Encoding and
// User-Agent lines that the client puts in each GET, so the expected heads include them verbatim.
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const std::string kAccept = "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n";
const std::string kUserAgent = "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n";

// Through a proxy, the request line carries the whole address, and Host repeats the server with
// any port. Proxy credentials are Base64 of "user:password", and the password may itself hold ':'
// and '@'. HTTP/1.0 adds a Proxy-Connection line before Host.
TEST(ThroughAProxy, TheRequestNamesTheWholeAddress) {
  struct {
    const char* name;
    std::string url;
    TKvHTTPProtocolVersion version;
    std::string username;
    std::string password;
    std::string head;
  } const cases[] = {
      {"Plain", "http://www.korvel.dk/Downloads/Plexaro35.exe", TKvHTTPProtocolVersion::pv1_1, "", "",
       "GET http://www.korvel.dk/Downloads/Plexaro35.exe HTTP/1.1\r\nHost: www.korvel.dk\r\n" + kAccept +
           kUserAgent + "\r\n"},
      {"ProxyUser", "http://www.korvel.dk/Downloads/Plexaro35.exe", TKvHTTPProtocolVersion::pv1_1, "bruger",
       "hem@lig:t",
       "GET http://www.korvel.dk/Downloads/Plexaro35.exe HTTP/1.1\r\nHost: www.korvel.dk\r\n" + kAccept +
           kUserAgent + "Proxy-Authorization: Basic " + Base64Encode("bruger:hem@lig:t") + "\r\n\r\n"},
      {"Version10", "http://www.korvel.dk/x.exe", TKvHTTPProtocolVersion::pv1_0, "", "",
       "GET http://www.korvel.dk/x.exe HTTP/1.0\r\nProxy-Connection: keep-alive\r\nHost: www.korvel.dk\r\n" +
           kAccept + kUserAgent + "\r\n"},
      // Neither the user information nor the bookmark reaches the proxy.
      {"PortUserInformationAndBookmark", "http://u:p@www.korvel.dk:8080/a/b.exe#top",
       TKvHTTPProtocolVersion::pv1_1, "", "",
       "GET http://www.korvel.dk:8080/a/b.exe HTTP/1.1\r\nHost: www.korvel.dk:8080\r\n" + kAccept + kUserAgent +
           "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The proxy reads one request, answers, then waits for the client to close. CloseConnection
    // below supplies that close, so the script can finish.
    TLoopbackServer proxy({{TServerStep::ReadRequest(), TServerStep::Send(kOk), TServerStep::AwaitClose()}});
    TKvHTTP client;
    client.ProtocolVersion = c.version;
    UseProxy(client, proxy.Port(), c.username, c.password);
    TMemoryStream body;
    client.Download(c.url, body);
    client.CloseConnection();
    ASSERT_TRUE(proxy.WaitForFinished(1));
    // Received(0) is everything read on the first connection, so the whole head is compared byte
    // for byte.
    EXPECT_EQ(proxy.Received(0), c.head);
    EXPECT_EQ(Text(body), "ok");
  }
}

// Both requests travel over one proxy connection. The cookie set by the first answer goes into the
// second request after Proxy-Authorization, followed by a Cookie2 line.
TEST(ThroughAProxy, TheConnectionServesTheNextRequestWithCookiesLast) {
  TLoopbackServer proxy({{TServerStep::ReadRequest(),
                          TServerStep::Send("HTTP/1.1 200 OK\r\nSet-Cookie: sid=1\r\nContent-Length: 2\r\n\r\nok"),
                          TServerStep::ReadRequest(), TServerStep::Send(kOk), TServerStep::AwaitClose()}});
  TKvHTTP client;
  UseProxy(client, proxy.Port(), "bruger", "x");
  TMemoryStream body;
  client.Download("http://www.korvel.dk/Downloads/Plexaro35.exe", body);
  client.Download("http://www.korvel.dk/Downloads/Plexaro35.exe", body);
  client.CloseConnection();
  ASSERT_TRUE(proxy.WaitForFinished(1));
  EXPECT_EQ(proxy.Connections(), 1);
  const std::string head = "GET http://www.korvel.dk/Downloads/Plexaro35.exe HTTP/1.1\r\nHost: www.korvel.dk\r\n" +
                           kAccept + kUserAgent + "Proxy-Authorization: Basic " + Base64Encode("bruger:x") +
                           "\r\n";
  EXPECT_EQ(proxy.Received(0), head + "\r\n" + head + "Cookie: sid=1\r\nCookie2: $Version=\"1\"\r\n\r\n");
}

// Without credentials, the proxy's 407 surfaces as a protocol failure carrying the code and the
// proxy's body.
TEST(ThroughAProxy, RefusalsAndWhatCannotGoThrough) {
  TLoopbackServer proxy({{TServerStep::ReadRequest(),
                          TServerStep::Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                            "Proxy-Authenticate: Basic realm=\"kontor\"\r\nContent-Length: 4\r\n\r\nnej!"),
                          TServerStep::AwaitClose()}});
  TKvHTTP client;
  UseProxy(client, proxy.Port());
  TMemoryStream body;
  ExpectFailure<EKvHTTPProtocolException>(
      [&] { client.Download("http://www.korvel.dk/Downloads/Plexaro35.exe", body); },
      [](const EKvHTTPProtocolException& failure) {
        EXPECT_EQ(failure.ErrorCode, 407);
        EXPECT_EQ(failure.ErrorBody, "nej!");
      });
}

// The proxy's success answer to CONNECT, which has no body.
const std::string kTunnel = "HTTP/1.1 200 Connection established\r\n\r\n";

// The head of the tunnel request to localhost:443, up to its last line.
std::string TunnelHead(const std::string& credentials) {
  // An https address without a port tunnels to 443. This head omits the closing blank line, which
  // callers add, and the credentials line appears only when credentials are given.
  return "CONNECT localhost:443 HTTP/1.1\r\nPragma: no-cache\r\nProxy-Connection: keep-alive\r\n"
         "Host: localhost\r\nAccept: text/html, */*\r\n" +
         kUserAgent + (credentials.empty() ? "" : "Proxy-Authorization: Basic " + Base64Encode(credentials) + "\r\n");
}

// An https address goes through a tunnel, opened once for the server and
// kept while the server keeps the connection; TLS runs inside it to the
// server's name, and the proxy's credentials stay with the proxy.
TEST(ThroughAProxy, HttpsGoesThroughATunnelToTheServersName) {
  // After answering CONNECT, the proxy itself starts TLS with the trusted certificate and plays
  // the https server inside the tunnel for both downloads.
  TLoopbackServer proxy({{TServerStep::ReadRequest(), TServerStep::Send(kTunnel), TServerStep::StartTls(),
                          TServerStep::ReadRequest(), TServerStep::Send(kOk), TServerStep::ReadRequest(),
                          TServerStep::Send(kOk), TServerStep::AwaitClose()}},
                        TTestCertificates::Trusted().Identity(TCertificateKind::Good));
  TKvHTTP client;
  UseProxy(client, proxy.Port(), "bruger", "hemlig");
  for (int download = 0; download < 2; ++download) {
    TMemoryStream body;
    client.Download("https://localhost/Downloads/Plexaro35.exe", body);
    EXPECT_EQ(Text(body), "ok");
  }
  client.CloseConnection();
  ASSERT_TRUE(proxy.WaitForFinished(1));
  EXPECT_EQ(proxy.Connections(), 1);
  // Inside the tunnel, the GET names only the path and carries no Proxy-Authorization; the
  // credentials go out only with CONNECT.
  const std::string get =
      "GET /Downloads/Plexaro35.exe HTTP/1.1\r\nHost: localhost\r\n" + kAccept + kUserAgent + "\r\n";
  EXPECT_EQ(proxy.Received(0), TunnelHead("bruger:hemlig") + "\r\n" + get + get);
}

TEST(ThroughAProxy, ARefusedTunnelFailsWithItsCodeAndSendsNothingMore) {
  TLoopbackServer proxy({{TServerStep::ReadRequest(),
                          TServerStep::Send("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                            "Proxy-Authenticate: Basic realm=\"kontor\"\r\nContent-Length: 4\r\n\r\nnej!"),
                          TServerStep::AwaitClose()}});
  TKvHTTP client;
  UseProxy(client, proxy.Port());
  TMemoryStream body;
  ExpectFailure<EKvHTTPProtocolException>(
      [&] { client.Download("https://localhost/Downloads/Plexaro35.exe", body); },
      [](const EKvHTTPProtocolException& failure) {
        EXPECT_EQ(failure.Message(), "HTTP/1.1 407 Proxy Authentication Required");
        EXPECT_EQ(failure.ErrorCode, 407);
        EXPECT_EQ(failure.ErrorBody, "nej!");
      });
  // After a refused tunnel the client closes, and the proxy received nothing but the CONNECT head.
  EXPECT_FALSE(client.IsConnected());
  ASSERT_TRUE(proxy.WaitForFinished(1));
  EXPECT_EQ(proxy.Received(0), TunnelHead("") + "\r\n");
  EXPECT_EQ(body.Size(), 0);
}

// A proxy's answer to a tunnel request is read as a response head is, with
// the same bounds: what a proxy sends cannot keep the client reading or
// holding without end, and an answer cut off opens no tunnel.
TEST(ThroughAProxy, ATunnelAnswerIsBoundedAsAResponseHeadIs) {
  std::string endlessInterimHeads;
  // Forty "100 Continue" heads in a row go beyond what the client will read before giving up.
  for (int i = 0; i < 40; ++i) endlessInterimHeads += "HTTP/1.1 100 Continue\r\n\r\n";
  std::string hugeHead = "HTTP/1.1 200 Connection established\r\n";
  // Three hundred filler lines of about a kilobyte each push the head past its size bound.
  for (int i = 0; i < 300; ++i) hugeHead += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  const struct {
    const char* name;
    TServerStep answer;
    TServerStep then;
    std::function<void(const std::exception&)> check;
  } cases[] = {
      {"EndlessInterimHeads", TServerStep::Send(endlessInterimHeads), TServerStep::AwaitClose(),
       Is<EKvTooManyInterimResponses>("Too many interim responses.")},
      {"HeadBeyondItsBound", TServerStep::Send(hugeHead), TServerStep::AwaitClose(),
       Is<EKvResponseHeadTooLarge>("Response head too large.")},
      {"AnswerCutOff", TServerStep::Send("HTTP/1.1 200 Connection established\r\nVia: x\r\n"),
       TServerStep::Close(), Is<EKvConnClosedGracefully>("Connection Closed Gracefully.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer proxy({{TServerStep::ReadRequest(), c.answer, c.then}});
    TKvHTTP client;
    client.StallLimit = 2000;
    UseProxy(client, proxy.Port());
    TMemoryStream body;
    ExpectFailure<std::exception>([&] { client.Download("https://localhost/Downloads/Plexaro35.exe", body); },
                                  c.check);
    // Closed: what is left of the answer cannot be taken for the next one.
    EXPECT_TRUE(client.IOHandler() == nullptr || !client.IOHandler()->IsOpen());
    EXPECT_EQ(body.Size(), 0);
  }
}

// Unlike a word-at-a-time fill, this fills every byte from the generator, seeded by the size.
std::string RandomBytes(std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

class RealProxyTest : public testing::Test {
 protected:
  // file_ is already set when this body runs, because all members are initialised before the
  // constructor body.
  RealProxyTest() {
    std::ofstream(origin_.Root() / "Downloads" / "Plexaro35.exe", std::ios::binary) << file_;
  }

  std::string FileUrl() const { return origin_.Url("/Downloads/Plexaro35.exe"); }

  TNginxServer origin_;
  const std::string file_ = RandomBytes(1 << 20);
};

// The proxy log shows the request really went through the proxy, with and without Basic
// credentials.
TEST_F(RealProxyTest, DownloadsComeThroughWholeWithAndWithoutAUser) {
  struct {
    const char* name;
    std::string username;
    std::string password;
  } const cases[] = {{"Open", "", ""}, {"BasicAuthentication", "bruger", "hemlig"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTinyproxyServer proxy(c.username, c.password);
    TKvHTTP client;
    UseProxy(client, proxy.Port(), c.username, c.password);
    int connects = 0;
    client.OnStatus = [&](TKvComponent*, TKvStatus status, const std::string&) {
      connects += status == TKvStatus::hsConnected ? 1 : 0;
    };
    for (int download = 0; download < 2; ++download) {
      TMemoryStream body;
      client.Download(FileUrl(), body);
      EXPECT_TRUE(Text(body) == file_);
    }
    EXPECT_NE(proxy.Log().find("/Downloads/Plexaro35.exe"), std::string::npos);
    // This proxy ends the connection after each response: the next request
    // opens another.
    EXPECT_EQ(connects, 2);
  }
}

// With no credentials the proxy answers 407; with a wrong password this proxy answers 401.
TEST_F(RealProxyTest, AProxyThatWantsAUserRefusesTheDownload) {
  struct {
    const char* name;
    std::string password;  // empty: no credentials at all
    std::int32_t code;
  } const cases[] = {{"NoCredentials", "", 407}, {"WrongPassword", "forkert", 401}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTinyproxyServer proxy("bruger", "hemlig");
    TKvHTTP client;
    UseProxy(client, proxy.Port(), c.password.empty() ? "" : "bruger", c.password);
    TMemoryStream body;
    ExpectFailure<EKvHTTPProtocolException>([&] { client.Download(FileUrl(), body); },
                                            [&](const EKvHTTPProtocolException& failure) {
                                              EXPECT_EQ(failure.ErrorCode, c.code);
                                            });
    EXPECT_EQ(body.Size(), 0);
  }
}

// tinyproxy opens tunnels to the https server's port only; the download
// goes through one, with and without the proxy's Basic authentication.
TEST(RealProxyTunnel, HttpsDownloadsComeThroughWhole) {
  // The origin serves TLS. Passing its port to the proxy is what lets tunnels to it through.
  const TNginxServer origin(0, TTestCertificates::Trusted().Identity(TCertificateKind::Good));
  const std::string file = RandomBytes(1 << 20);
  std::ofstream(origin.Root() / "Downloads" / "Plexaro35.exe", std::ios::binary) << file;
  struct {
    const char* name;
    std::string username;
    std::string password;
  } const cases[] = {{"Open", "", ""}, {"BasicAuthentication", "bruger", "hemlig"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTinyproxyServer proxy(c.username, c.password, origin.Port());
    TKvHTTP client;
    UseProxy(client, proxy.Port(), c.username, c.password);
    for (int download = 0; download < 2; ++download) {
      TMemoryStream body;
      client.Download(origin.Url("/Downloads/Plexaro35.exe", "localhost"), body);
      EXPECT_TRUE(Text(body) == file);
    }
    // A CONNECT line in the log shows the download used a tunnel rather than a plain proxied
    // request.
    EXPECT_NE(proxy.Log().find("CONNECT"), std::string::npos) << proxy.Log();
  }
  // A tunnel to another port is refused by this proxy.
  TTinyproxyServer proxy("", "", origin.Port());
  TKvHTTP client;
  UseProxy(client, proxy.Port());
  TMemoryStream body;
  // A tunnel to ClosedPort(), a port other than the origin's, is refused with 403.
  ExpectFailure<EKvHTTPProtocolException>(
      [&] { client.Download("https://localhost:" + std::to_string(ClosedPort()) + "/x", body); },
      [](const EKvHTTPProtocolException& failure) { EXPECT_EQ(failure.ErrorCode, 403); });
}

}  // namespace
