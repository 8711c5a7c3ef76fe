/*
 * Checks the exact request heads the HTTP client writes, and how it turns an address into a
 * target, a Host value, a protocol and a port before it connects. Tests on HttpTest download
 * through client_ from the server that Serve starts. They then close the connection and wait for
 * the server, so Received(0) holds every byte read on the first connection. Other tests build
 * their own TLoopbackServer and TKvHTTP for each case. Addresses that must fail are checked by
 * their exception message and by the server counting no connection. The last tests show when a
 * kept-alive connection is reused, closed or replaced.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "http/http_exceptions.h"
#include "net/io_handler_stack.h"
#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/fixtures/work_log.h"
#include "tests/http/http_fixture.h"

namespace {

constexpr const char* kProgramPath = "/Downloads/Plexaro35.exe";

TEST_F(HttpTest, TheProgramsFirstGetIsExactlyItsFiveLines) {
  // One scripted connection that answers a single request with a 200 reply and the body "MZ".
  Serve({Answer({Reply("200 OK", "", "MZ")})});
  TMemoryStream body;
  client_.Download(Url(kProgramPath), body);
  // The client hangs up first, so the server can finish the connection with the whole head in
  // hand.
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  // In HTTP/1.1 no Connection line is sent. The request record's AcceptEncoding starts empty, so
  // the client itself sets identity.
  EXPECT_EQ(server_->Received(0), "GET /Downloads/Plexaro35.exe HTTP/1.1\r\n" + HostLine() +
                                      "\r\n"
                                      "Accept: text/html, */*\r\n"
                                      "Accept-Encoding: identity\r\n"
                                      "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n"
                                      "\r\n");
}

// configure changes a fresh client before its download. head builds the expected bytes from the
// Host line, because the port is known only after each case's server exists.
struct THeadCase {
  const char* name;
  std::function<void(TKvHTTP&)> configure;
  std::function<std::string(const std::string& hostLine)> head;
};

TEST_F(HttpTest, RequestHeadsOfOtherConfigurations) {
  // With the "User-Agent: " prefix the line is 12 + 600 + 1 + 600 = 1213 characters, over 1024, so
  // it is split at the single space into a continuation line that starts with that space.
  const std::string folded = std::string(600, 'a') + " " + std::string(600, 'b');
  const std::vector<THeadCase> cases = {
      {"Version10", [](TKvHTTP& client) { client.ProtocolVersion = TKvHTTPProtocolVersion::pv1_0; },
       [](const std::string& host) {
         // For HTTP/1.0 the client asks for keep-alive itself, and that line goes before Host.
         return "GET /x HTTP/1.0\r\nConnection: keep-alive\r\n" + host +
                "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n\r\n";
       }},
      {"CustomHeadersAndACustomHostReplacedInPlace",
       [](TKvHTTP& client) {
         client.Request().CustomHeaders.AddValue("X-First", "1");
         // The custom Host keeps its slot between X-First and X-Last, but the line sent carries
         // the real host and port, not "custom".
         client.Request().CustomHeaders.AddValue("Host", "custom");
         client.Request().CustomHeaders.AddValue("X-Last", "2");
       },
       [](const std::string& host) {
         return "GET /x HTTP/1.1\r\nX-First: 1\r\n" + host +
                "\r\nX-Last: 2\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n\r\n";
       }},
      {"AValueFoldedPast1024", [&](TKvHTTP& client) { client.Request().UserAgent = folded; },
       [&](const std::string& host) {
         return "GET /x HTTP/1.1\r\n" + host +
                "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: " +
                std::string(600, 'a') + "\r\n " + std::string(600, 'b') + "\r\n\r\n";
       }},
      {"BasicAuthorizationAfterTheUserAgent",
       [](TKvHTTP& client) {
         // The Authorization line comes last, after User-Agent.
         client.Request().BasicAuthentication = true;
         client.Request().Username = "u";
         client.Request().Password = "p";
       },
       [](const std::string& host) {
         return "GET /x HTTP/1.1\r\n" + host +
                "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
                "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\nAuthorization: Basic dTpw\r\n\r\n";
       }},
  };
  for (const THeadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and client for each case keep one configuration from reaching the next.
    TLoopbackServer server({Answer({Reply("200 OK", "", "")})});
    TKvHTTP client;
    c.configure(client);
    TMemoryStream body;
    client.Download(LoopbackUrl(server.Port(), "/x"), body);
    client.CloseConnection();
    ASSERT_TRUE(server.WaitForFinished(1));
    // The port is not the default one, so it appears in the Host value.
    EXPECT_EQ(server.Received(0), c.head("Host: 127.0.0.1:" + std::to_string(server.Port())));
  }
}

// The expected results of resolving url: the Host value, the path-only target, and the protocol
// and port as text.
struct TResolutionCase {
  const char* url;
  const char* host;  // the Host line's value
  const char* target;
  const char* protocol;
  const char* port;
};

TEST(ResolveAddress, FillsTheTargetAndTheHostLine) {
  // Worked rules: an explicit ":80" is dropped from Host, but "080" is kept as written in both
  // Host and port. "HTTP" keeps its case and still defaults to 80. User info leaves Host. Query
  // and fragment stay in the target. A missing path becomes "/". Spaces become %20, while an
  // existing %20 stays. https defaults to 443.
  const TResolutionCase cases[] = {
      {"http://server/Downloads/Plexaro35.exe", "server", "/Downloads/Plexaro35.exe", "http", "80"},
      {"http://server", "server", "/", "http", "80"},
      {"http://server:80/x", "server", "/x", "http", "80"},
      {"http://server:080/x", "server:080", "/x", "http", "080"},
      {"http://server:8080/a/b.exe", "server:8080", "/a/b.exe", "http", "8080"},
      {"HTTP://server/x", "server", "/x", "HTTP", "80"},
      {"http://u:p@server/x", "server", "/x", "http", "80"},
      {"http://server/d/f.exe?a=1#top", "server", "/d/f.exe?a=1#top", "http", "80"},
      {"http://server/a b%20.exe", "server", "/a%20b%20.exe", "http", "80"},
      {"http://server/a b/c.exe?x y", "server", "/a%20b/c.exe?x%20y", "http", "80"},
      {"https://server/x", "server", "/x", "https", "443"},
  };
  for (const TResolutionCase& c : cases) {
    TKvHTTP client;
    client.Request().Target = c.url;
    client.Request().Method = "GET";
    // ResolveAddress rewrites Target in place from the full address to its path, sets Host, and
    // fills CurrentAddress.
    client.ResolveAddress(client.Request());
    EXPECT_EQ(client.Request().Host, c.host) << c.url;
    EXPECT_EQ(client.Request().Target, c.target) << c.url;
    EXPECT_EQ(client.CurrentAddress.Protocol, c.protocol) << c.url;
    EXPECT_EQ(client.CurrentAddress.Port, c.port) << c.url;
    // A GET carries no body length, so ContentLength stays -1.
    EXPECT_EQ(client.Request().ContentLength(), -1) << c.url;
  }
  // The user info dropped from Host lands in Username and Password.
  TKvHTTP client;
  client.Request().Target = "http://u:p@server/x";
  client.ResolveAddress(client.Request());
  EXPECT_EQ(client.Request().Username, "u");
  EXPECT_EQ(client.Request().Password, "p");
}

// An address that cannot go on the wire as it is fails before anything is
// sent: a control character would end the request line or start a header
// line of its own, and a scheme other than http and https is not spoken.
TEST_F(HttpTest, AddressesThatCannotGoOnTheWireFailBeforeAnythingIsSent) {
  Serve({Answer({Reply("200 OK", "", "x")})});
  // A running server lets the connection count prove that nothing was sent.
  const std::string port = std::to_string(server_->Port());
  const std::string host = "127.0.0.1:" + port;
  const struct {
    const char* name;
    std::string url;
    std::function<void(const std::exception&)> check;
  } cases[] = {
      {"LineEnds", "http://" + host + "/x\r\nX-Injected: 1\r\n",
       Is<EKvURIException>("Control character in address \"http://" + host + "/x\\x0D\\x0AX-Injected: 1\\x0D\\x0A\"")},
      {"Nul", std::string("http://") + host + std::string("/x\0y", 4),
       Is<EKvURIException>("Control character in address \"http://" + host + "/x\\x00y\"")},
      {"Tab", "http://" + host + "/x\ty", Is<EKvURIException>("Control character in address \"http://" + host + "/x\\x09y\"")},
      {"Delete", "http://" + host + "/x\x7Fy", Is<EKvURIException>("Control character in address \"http://" + host + "/x\\x7Fy\"")},
      {"FtpWithAPort", "ftp://" + host + "/x", Is<EKvUnknownProtocol>("Unknown Protocol")},
      {"GopherWithAPort", "gopher://" + host + "/x", Is<EKvUnknownProtocol>("Unknown Protocol")},
      {"FtpWithoutAPort", "ftp://127.0.0.1/x", Is<EKvUnknownProtocol>("Unknown Protocol")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMemoryStream body;
    ExpectFailure<std::exception>([&] { client_.Download(c.url, body); }, c.check);
  }
  // Every case failed before connecting.
  EXPECT_EQ(server_->Connections(), 0);
}

// With HTTP/1.0 a PUT is refused during resolution, even when the method is written in lower case.
TEST(ResolveAddress, MethodsThatNeedVersion11) {
  TKvHTTP client;
  client.ProtocolVersion = TKvHTTPProtocolVersion::pv1_0;
  client.Request().Target = "http://server/x";
  client.Request().Method = "put";
  ExpectFailure<EKvException>([&] { client.ResolveAddress(client.Request()); },
                              "Request method requires HTTP version 1.1");
}

// A bare file name has no scheme. With no earlier address it fails before any connection or logged
// event. After a full address it resolves in the same directory on the same host and port.
TEST_F(HttpTest, ABareNameResolvesOnlyAgainstAnEarlierAddress) {
  Serve({Answer({Reply("200 OK", "", "first"), Reply("200 OK", "", "second")})});
  TWorkLog log(client_);
  TMemoryStream body;
  ExpectFailure<EKvUnknownProtocol>([&] { client_.Download("Plexaro35.exe", body); }, "Unknown Protocol");
  EXPECT_EQ(server_->Connections(), 0);
  EXPECT_TRUE(log.Events.empty());

  client_.Download(Url(kProgramPath), body);
  client_.Download("Plexaro35.exe", body);
  EXPECT_EQ(client_.CurrentAddress.Port, std::to_string(server_->Port()));
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  const std::string received = server_->Received(0);
  const std::string requestLine = "GET /Downloads/Plexaro35.exe HTTP/1.1\r\n";
  // The second search starts after the first match, so it finds the same request line sent a
  // second time on connection 0.
  EXPECT_NE(received.find(requestLine, received.find(requestLine) + 1), std::string::npos);
  // Both bodies arrive in order on the one kept-alive connection.
  EXPECT_EQ(std::string(body.Memory(), static_cast<std::size_t>(body.Size())), "firstsecond");
}

// The head over TLS is the head in the clear; a TLS connection kept alive
// serves the next https request, never an http one.
TEST_F(HttpTest, HttpsHeadsGoOverTlsOnAConnectionOfTheirOwn) {
  // The first scripted connection speaks TLS and serves two requests. The second is plain and
  // serves one. The server presents the good certificate.
  server_ = std::make_unique<TLoopbackServer>(
      std::vector<TServerScript>{{TServerStep::StartTls(), TServerStep::ReadRequest(),
                                  TServerStep::Send(Reply("200 OK", "", "a")), TServerStep::ReadRequest(),
                                  TServerStep::Send(Reply("200 OK", "", "b")), TServerStep::AwaitClose()},
                                 Answer({Reply("200 OK", "", "c")})},
      TTestCertificates::Trusted().Identity(TCertificateKind::Good));
  // The good certificate is accepted under the name localhost.
  const std::string server = "localhost:" + std::to_string(server_->Port());
  TMemoryStream body;
  client_.Download("https://" + server + "/1", body);
  client_.Download("https://" + server + "/2", body);
  // Same host and port, but a plain request cannot use the open TLS connection, so a second
  // connection opens.
  client_.Download("http://" + server + "/3", body);
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(2));
  const auto head = [&](const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: " + server +
           "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\n"
           "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n\r\n";
  };
  EXPECT_EQ(server_->Connections(), 2);
  // Over TLS the head bytes are the same as in the clear, and both https heads share one
  // connection.
  EXPECT_EQ(server_->Received(0), head("/1") + head("/2"));
  EXPECT_EQ(server_->Received(1), head("/3"));
  EXPECT_EQ(std::string(body.Memory(), static_cast<std::size_t>(body.Size())), "abc");
}

// A client given an I/O object that cannot speak TLS refuses https
// addresses before it connects.
TEST_F(HttpTest, HttpsWithoutATlsCapableTransportIsRefusedBeforeAnyConnection) {
  // Replacing the I/O handler with a bare TKvIOHandlerStack leaves a client that cannot do TLS.
  class TPlainTransportClient : public TKvHTTP {
   public:
    TPlainTransportClient() { AdoptIOHandler(std::make_unique<TKvIOHandlerStack>()); }
  };
  Serve({Answer({Reply("200 OK", "", "")})});
  TPlainTransportClient client;
  TMemoryStream body;
  ExpectFailure<EKvIOHandlerPropInvalid>(
      [&] { client.Download("https://127.0.0.1:" + std::to_string(server_->Port()) + "/x", body); },
      "IOHandler value is not valid");
  // The refusal happens before any connection is made.
  EXPECT_EQ(server_->Connections(), 0);
}

// A server that cannot prove it is the one named gets no byte of the
// request; the failure says why.
TEST(HttpsRefusals, TheHandshakeFailsBeforeTheRequestAndSaysWhy) {
  // Each case pairs a certificate, or none, with the host name used in the address and the exact
  // handshake failure message. The message names that host and the reason.
  struct {
    const char* name;
    std::optional<TCertificateKind> certificate;  // none: a server in the clear
    std::string host;
    std::string message;
  } const cases[] = {
      {"AnotherName", TCertificateKind::OtherName, "localhost",
       "TLS handshake with localhost failed: hostname mismatch"},
      {"AnotherAddress", TCertificateKind::OtherName, "127.0.0.1",
       "TLS handshake with 127.0.0.1 failed: IP address mismatch"},
      {"Expired", TCertificateKind::Expired, "localhost",
       "TLS handshake with localhost failed: certificate has expired"},
      {"SelfSigned", TCertificateKind::SelfSigned, "localhost",
       "TLS handshake with localhost failed: self-signed certificate"},
      {"InTheClear", std::nullopt, "localhost", "TLS handshake with localhost failed: wrong version number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A server in the clear answers whatever comes with an error page.
    TServerScript script = {TServerStep::Send(Reply("400 Bad Request", "", "plain")), TServerStep::AwaitClose()};
    TServerIdentity identity;
    if (c.certificate) {
      // The TLS script would read a request and answer, but the failed handshake stops the client
      // before it writes one.
      script = {TServerStep::StartTls(), TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "MZ"))};
      identity = TTestCertificates::Trusted().Identity(*c.certificate);
    }
    TLoopbackServer server({script}, identity);
    TKvHTTP client;
    TMemoryStream body;
    ExpectFailure<EKvSSLProtocolReplyError>(
        [&] { client.Download("https://" + c.host + ":" + std::to_string(server.Port()) + "/x", body); },
        c.message);
    // Nothing reaches the body, and the client is left disconnected.
    EXPECT_EQ(body.Size(), 0);
    EXPECT_FALSE(client.IsConnected());
    ASSERT_TRUE(server.WaitForFinished(1));
    // The client's hello is all a server in the clear gets.
    if (c.certificate) {
      EXPECT_EQ(server.Received(0), "");
    } else {
      EXPECT_EQ(server.Received(0).substr(0, 1), "\x16");
    }
  }
}

TEST_F(HttpTest, KeepAliveReusesTheConnectionAndCloseEndsIt) {
  // Two scripted connections. The first answers twice, and its second reply carries Connection:
  // close.
  Serve({Answer({Reply("200 OK", "", "a"), Reply("200 OK", "Connection: close\r\n", "b")}),
         Answer({Reply("200 OK", "", "c")})});
  TMemoryStream body;
  client_.Download(Url("/1"), body);
  EXPECT_TRUE(client_.Response().KeepConnection);
  client_.Download(Url("/2"), body);  // on the open connection
  EXPECT_FALSE(client_.Response().KeepConnection);
  // After a Connection: close reply the client drops the connection, so the next download has to
  // connect again.
  EXPECT_FALSE(client_.IsConnected());
  client_.Download(Url("/3"), body);  // a new one
  EXPECT_EQ(server_->Connections(), 2);
  // The body stream accumulates across downloads.
  EXPECT_EQ(std::string(body.Memory(), 3), "abc");
}

// A new port is a new address. The client ends the open connection to the first server before it
// connects to the other.
TEST_F(HttpTest, AnotherPortClosesTheOpenConnection) {
  Serve({Answer({Reply("200 OK", "", "a")})});
  TLoopbackServer other({Answer({Reply("200 OK", "", "b")})});
  TMemoryStream body;
  client_.Download(Url("/x"), body);
  client_.Download(LoopbackUrl(other.Port(), "/x"), body);
  // client_ never calls CloseConnection here, so the first server can finish only because the
  // switch closed its connection.
  EXPECT_TRUE(server_->WaitForFinished(1));  // the first server saw its connection end
  EXPECT_EQ(std::string(body.Memory(), 2), "ab");
}

}  // namespace
