/*
 * Checks that ConfigureDownloadClient leaves a TKvHTTP sending the same request as a freshly built
 * one. A loopback server answers each client once with an empty 200 reply. The two recorded
 * requests must match byte for byte and carry the expected User-Agent line, and a few settings
 * fields must be equal.
 */
#include "app/download_client.h"

#include <gtest/gtest.h>

#include "http/custom_http.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/loopback_server.h"

namespace {

// The window stores the settings a new client has, so its client sends
// what any new client sends.
TEST(DownloadClient, IsConfiguredAsANewClientIs) {
  const TServerScript answer = {TServerStep::ReadRequest(),
                                TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
                                TServerStep::AwaitClose()};
  TLoopbackServer server({answer, answer});
  const std::string url = LoopbackUrl(server.Port(), "/Downloads/Plexaro35.exe");
  TKvHTTP configured;
  ConfigureDownloadClient(configured);
  TKvHTTP fresh;
  for (TKvHTTP* client : {&configured, &fresh}) {
    TMemoryStream body;
    client->Download(url, body);
    // Closing ends the server's AwaitClose step, so the second script serves the second client's
    // connection.
    client->CloseConnection();
  }
  ASSERT_TRUE(server.WaitForFinished(2));
  EXPECT_EQ(server.Received(0), server.Received(1));
  EXPECT_NE(server.Received(0).find("User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)\r\n"),
            std::string::npos);
  EXPECT_EQ(configured.HTTPOptions, fresh.HTTPOptions);
  EXPECT_EQ(configured.AllowCookies, fresh.AllowCookies);
  EXPECT_EQ(configured.ProxyParams.ProxyPort, fresh.ProxyParams.ProxyPort);
  EXPECT_EQ(configured.ProxyParams.BasicAuthentication, fresh.ProxyParams.BasicAuthentication);
}

}  // namespace
