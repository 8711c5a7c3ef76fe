// The client against a real HTTP/1.1 server.

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "http/http_exceptions.h"
#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/http/http_fixture.h"

namespace {

// Each whole four-byte word comes from a generator seeded by the caller, so the same size and seed
// give the same bytes every time.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i + 4 <= size; i += 4) {
    const std::uint32_t word = random();
    bytes.replace(i, 4, reinterpret_cast<const char*>(&word), 4);
  }
  return bytes;
}

class NginxTest : public testing::Test {
 protected:
  // The file lands in the server's Downloads folder. The returned bytes are what each download is
  // compared against, and the size doubles as the seed.
  std::string Publish(const std::string& name, std::size_t size) {
    std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    std::ofstream(server_.Root() / "Downloads" / name, std::ios::binary) << bytes;
    return bytes;
  }

  TNginxServer server_;
  TKvHTTP client_;
};

TEST_F(NginxTest, LargeFilesArriveByteIdentical) {
  for (const std::size_t size : {std::size_t{1} << 20, std::size_t{64} << 20}) {
    const std::string sent = Publish("Plexaro35.exe", size);
    TMemoryStream body;
    client_.Download(server_.Url("/Downloads/Plexaro35.exe"), body);
    // Checking the size first keeps std::equal from reading past the end of the body.
    ASSERT_EQ(body.Size(), static_cast<std::int64_t>(size));
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), body.Memory())) << size;
  }
}

TEST_F(NginxTest, TwoDownloadsShareOneConnection) {
  const std::string sent = Publish("Plexaro35.exe", 100000);
  int connects = 0;
  // Counting hsConnected events shows how many connections were opened.
  client_.OnStatus = [&](TKvComponent*, TKvStatus status, const std::string&) {
    if (status == TKvStatus::hsConnected) ++connects;
  };
  for (int i = 0; i < 2; ++i) {
    TMemoryStream body;
    client_.Download(server_.Url("/Downloads/Plexaro35.exe"), body);
    EXPECT_EQ(std::string(body.Memory(), static_cast<std::size_t>(body.Size())), sent);
  }
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(client_.IsConnected());
}

TEST_F(NginxTest, ANotFoundCarriesTheServersPage) {
  TMemoryStream body;
  ExpectFailure<EKvHTTPProtocolException>(
      [&] { client_.Download(server_.Url("/Downloads/missing.exe"), body); },
      [&](const EKvHTTPProtocolException& failure) {
        EXPECT_EQ(failure.ErrorCode, 404);
        // The message is the status line, the server's error page goes to ErrorBody, and nothing
        // reaches the target stream.
        EXPECT_EQ(failure.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_NE(failure.ErrorBody.find("<title>404 Not Found</title>"), std::string::npos)
            << failure.ErrorBody;
        EXPECT_NE(failure.ErrorBody.find("nginx"), std::string::npos);
      });
  EXPECT_EQ(body.Size(), 0);
  EXPECT_TRUE(client_.IsConnected());  // the page was read to its end
}

TEST_F(NginxTest, ARedirectIsNotFollowed) {
  Publish("Plexaro35.exe", 10);
  TMemoryStream body;
  ExpectFailure<EKvHTTPProtocolException>(
      [&] { client_.Download(server_.Url("/moved"), body); },
      [&](const EKvHTTPProtocolException& failure) { EXPECT_EQ(failure.ErrorCode, 301); });
  // The redirect is counted, and its target remains readable in Location, but the download still
  // fails with the 301.
  EXPECT_EQ(client_.RedirectsDone, 1);
  EXPECT_EQ(client_.Response().Location, server_.Url("/Downloads/Plexaro35.exe"));
  EXPECT_EQ(body.Size(), 0);
}

// nginx serving https with a certificate from the authority the test
// trusts, for localhost, 127.0.0.1 and ::1.
class HttpsNginxTest : public NginxTest {
 protected:
  // A second server, serving TLS with a good certificate from the trusted authority, runs beside
  // the plain server_ inherited from NginxTest.
  HttpsNginxTest() : https_(0, TTestCertificates::Trusted().Identity(TCertificateKind::Good)) {}

  std::string PublishOverTls(std::size_t size) {
    // Adding 1 to the seed keeps this content different from a plain file of the same size.
    std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 1);
    std::ofstream(https_.Root() / "Downloads" / "Plexaro35.exe", std::ios::binary) << bytes;
    return bytes;
  }

  TNginxServer https_;
};

TEST_F(HttpsNginxTest, FilesArriveByteIdenticalByNameAndByAddress) {
  for (const std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
    const std::string sent = PublishOverTls(size);
    for (const char* host : {"localhost", "127.0.0.1"}) {
      SCOPED_TRACE(std::string(host) + ", " + std::to_string(size));
      // A fresh client for each host makes every download perform its own TLS handshake.
      TKvHTTP client;
      TMemoryStream body;
      client.Download(https_.Url("/Downloads/Plexaro35.exe", host), body);
      ASSERT_EQ(body.Size(), static_cast<std::int64_t>(size));
      EXPECT_TRUE(std::equal(sent.begin(), sent.end(), body.Memory()));
    }
  }
}

TEST_F(HttpsNginxTest, TwoDownloadsShareOneTlsConnection) {
  const std::string sent = PublishOverTls(100000);
  int connects = 0;
  client_.OnStatus = [&](TKvComponent*, TKvStatus status, const std::string&) {
    if (status == TKvStatus::hsConnected) ++connects;
  };
  for (int i = 0; i < 2; ++i) {
    TMemoryStream body;
    client_.Download(https_.Url("/Downloads/Plexaro35.exe", "localhost"), body);
    EXPECT_TRUE(std::string(body.Memory(), static_cast<std::size_t>(body.Size())) == sent);
  }
  EXPECT_EQ(connects, 1);
  EXPECT_TRUE(client_.IsConnected());
  // Then to the plain server: a connection of its own.
  const std::string plain = Publish("Plexaro35.exe", 10);
  TMemoryStream body;
  client_.Download(server_.Url("/Downloads/Plexaro35.exe"), body);
  EXPECT_EQ(std::string(body.Memory(), static_cast<std::size_t>(body.Size())), plain);
  // A different server cannot reuse the TLS connection, so the count rises to two.
  EXPECT_EQ(connects, 2);
}

TEST_F(HttpsNginxTest, TheServerInTheClearOnAnHttpsAddressIsRefused) {
  Publish("Plexaro35.exe", 10);
  TMemoryStream body;
  const std::string address = "https://localhost:" + std::to_string(server_.Port()) + "/Downloads/Plexaro35.exe";
  // Plain HTTP answering the handshake fails with the TLS library's reason inside the message.
  ExpectFailure<EKvSSLProtocolReplyError>([&] { client_.Download(address, body); },
                                          "TLS handshake with localhost failed: wrong version number");
  EXPECT_EQ(body.Size(), 0);
}

}  // namespace
