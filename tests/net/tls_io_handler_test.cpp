// The transport over TLS: reads, writes, closes, limits and waits as a
// caller meets them in the clear.

#include "net/tls_io_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/anti_freeze.h"
#include "net/socket_error.h"
#include "net/tcp_client.h"
#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/fixtures/work_log.h"

namespace {

// A transport client whose I/O object starts TLS as soon as it connects.
class TTlsClient : public TKvTCPClient {
 public:
  TTlsClient() {
    CreateIOHandler();
    TlsHandler().SetPassThrough(false);
  }

  TKvSSLIOHandlerSocketBase& TlsHandler() { return dynamic_cast<TKvSSLIOHandlerSocketBase&>(*IOHandler()); }

  // Connects by `name` to the server of the test's trusted certificate.
  TKvIOHandler& Connect(const TLoopbackServer& server, const std::string& name = "localhost") {
    SetHost(name);
    SetPort(server.Port());
    OpenConnection();
    return *IOHandler();
  }
};

// A server that shows the certificate the test process trusts.
std::unique_ptr<TLoopbackServer> TlsServer(TServerScript script) {
  script.insert(script.begin(), TServerStep::StartTls());
  return std::make_unique<TLoopbackServer>(std::vector<TServerScript>{script},
                                           TTestCertificates::Trusted().Identity(TCertificateKind::Good));
}

std::string Text(const TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

TEST(TlsTransport, LinesCountedReadsAndWritesAreThoseInTheClear) {
  std::string body(70000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  // Several records, the first holding a line and a part of the body; the
  // server keeps the connection open, so every byte the client reads after
  // the socket ran dry came out of what the session already held.
  TServerScript script = SplitSends("head\n" + body + "after\n", {4, 1000, 40000});
  script.insert(script.begin(), TServerStep::ReadRequest());
  auto server = TlsServer(script);
  TTlsClient client;
  TKvIOHandler& io = client.Connect(*server);
  ASSERT_TRUE(client.TlsHandler().Secured());
  io.BeginBufferedWrite();
  io.WriteTextLine("GET / HTTP/1.1");
  io.WriteTextLine("");
  io.EndBufferedWrite();

  EXPECT_EQ(io.ReadTextLine(), "head");
  const std::int32_t pending = io.PendingInput.Used();
  TWorkLog log(client);
  TMemoryStream stream;
  io.ReadIntoStream(stream, 70000);
  EXPECT_TRUE(Text(stream) == body);
  ASSERT_GE(log.Events.size(), 3u);
  EXPECT_EQ(log.Events.front(), "begin read 70000");
  if (pending > 0) {
    EXPECT_EQ(log.Events[1], "work read " + std::to_string(pending));
  }
  EXPECT_EQ(log.Events[log.Events.size() - 2], "work read 70000");
  EXPECT_EQ(log.Events.back(), "end read");
  EXPECT_EQ(io.ReadTextLine(), "after");
  EXPECT_TRUE(client.IsConnected());
  client.CloseConnection();
  ASSERT_TRUE(server->WaitForFinished(1));
  EXPECT_EQ(server->Received(0), "GET / HTTP/1.1\r\n\r\n");
}

TEST(TlsTransport, ALineBeyondTheLimitFailsAndStaysPending) {
  const std::string line(16385, 'y');
  auto server = TlsServer({TServerStep::Send(line + "\n"), TServerStep::AwaitClose()});
  TTlsClient client;
  TKvIOHandler& io = client.Connect(*server, "127.0.0.1");
  ExpectFailure<EKvReadLnMaxLineLengthExceeded>([&] { io.ReadTextLine(); }, "Max line length exceeded.");
  EXPECT_GE(io.PendingInput.Used(), 16385);
}

// A close_notify and a bare TCP close end a read until close alike, and cut
// a counted read short alike; a reset fails either.
TEST(TlsTransport, TheServersCloseEndsReadsAsInTheClear) {
  const std::string body(40000, 'q');
  struct {
    const char* name;
    TServerStep close;
  } const closes[] = {{"CloseNotify", TServerStep::CloseNotify()}, {"BareClose", TServerStep::Close()}};
  for (const auto& c : closes) {
    SCOPED_TRACE(c.name);
    {
      auto server = TlsServer({TServerStep::Send(body), c.close});
      TTlsClient client;
      TKvIOHandler& io = client.Connect(*server);
      TMemoryStream stream;
      io.ReadIntoStream(stream, -1, TStreamEnd::AtClose);
      EXPECT_TRUE(Text(stream) == body);
      EXPECT_FALSE(client.IsConnected());
    }
    {
      auto server = TlsServer({TServerStep::Send(body), c.close});
      TTlsClient client;
      TKvIOHandler& io = client.Connect(*server);
      TMemoryStream stream;
      ExpectFailure<EKvConnClosedGracefully>([&] { io.ReadIntoStream(stream, 50000); },
                                             "Connection Closed Gracefully.");
      EXPECT_EQ(stream.Size(), 40000);
    }
  }
  auto server = TlsServer({TServerStep::Send(body), TServerStep::ReadBytes(1), TServerStep::Reset()});
  TTlsClient client;
  TKvIOHandler& io = client.Connect(*server);
  io.WriteBytes("x");
  TMemoryStream stream;
  ExpectFailure<EKvSocketError>([&] { io.ReadIntoStream(stream, -1, TStreamEnd::AtClose); },
                                [](const EKvSocketError& failure) { EXPECT_EQ(failure.SocketErrorCode, 10054); });
}

TEST(TlsTransport, AServerThatStopsAnsweringEndsInTheStallLimit) {
  // One never answers the handshake; the other stops after it.
  const std::vector<TServerScript> silent = {{TServerStep::AwaitClose()}};
  TLoopbackServer handshake(silent);
  TTlsClient client;
  client.StallLimit = 300;
  ExpectFailure<EKvReadTimeout>([&] { client.Connect(handshake); }, "Read timed out.");
  EXPECT_FALSE(client.IsConnected());

  auto server = TlsServer({TServerStep::AwaitClose()});
  TTlsClient reader;
  reader.StallLimit = 300;
  TKvIOHandler& io = reader.Connect(*server);
  ExpectFailure<EKvReadTimeout>([&] { io.ReadTextLine(); }, "Read timed out.");
  EXPECT_TRUE(reader.IsConnected());
}

// Counts its turns; from `giveUpAt` on it gives the wait up.
class TCountingAntiFreeze : public TKvAntiFreezeBase {
 public:
  int Turns = 0;
  int GiveUpAt = 0;

 protected:
  void Process() override {
    ++Turns;
    if (GiveUpAt > 0 && Turns >= GiveUpAt) throw EKvException("given up");
  }
};

TEST(TlsTransport, TheHandshakeAndTheReadsWaitThroughTheAntiFreeze) {
  auto server = TlsServer({TServerStep::ReadRequest(), TServerStep::Pause(200), TServerStep::Send("late\n"),
                           TServerStep::AwaitClose()});
  TCountingAntiFreeze antiFreeze;
  TTlsClient client;
  client.SetAntiFreeze(&antiFreeze);
  TKvIOHandler& io = client.Connect(*server);
  const int afterConnect = antiFreeze.Turns;
  EXPECT_GE(afterConnect, 1);
  io.WriteTextLine("");
  io.WriteTextLine("");
  EXPECT_EQ(io.ReadTextLine(), "late");
  // 200 ms in turns of at most 50 ms.
  EXPECT_GE(antiFreeze.Turns - afterConnect, 3);

  // A handshake that never ends is given up when the anti-freeze says so,
  // and leaves nothing open.
  TLoopbackServer silent({{TServerStep::AwaitClose()}});
  TCountingAntiFreeze givingUp;
  givingUp.GiveUpAt = 5;
  TTlsClient waiting;
  waiting.StallLimit = 5000;
  waiting.SetAntiFreeze(&givingUp);
  ExpectFailure<EKvException>([&] { waiting.Connect(silent); }, "given up");
  EXPECT_EQ(givingUp.Turns, 5);
  EXPECT_FALSE(waiting.IsConnected());
}

TEST(TlsTransport, BytesBeforeTheHandshakeFailIt) {
  TLoopbackServer server({{TServerStep::Send("HTTP/1.1 200 OK\r\n\r\nstray"), TServerStep::AwaitClose()}});
  TKvTCPClient client;
  client.SetHost("localhost");
  client.SetPort(server.Port());
  client.OpenConnection();
  TKvIOHandler& io = *client.IOHandler();
  EXPECT_EQ(io.ReadTextLine(), "HTTP/1.1 200 OK");
  EXPECT_EQ(io.ReadTextLine(), "");
  while (io.PendingInput.Used() < 5) ASSERT_TRUE(io.WaitForInput(10000));
  auto& tls = dynamic_cast<TKvSSLIOHandlerSocketBase&>(io);
  ExpectFailure<EKvSSLProtocolReplyError>([&] { tls.StartTLS("localhost"); },
                                          "TLS handshake with localhost failed: bytes came before it");
  EXPECT_FALSE(tls.Secured());
}

}  // namespace
