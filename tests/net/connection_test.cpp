/*
 * Checks how TKvTCPClient opens and closes a connection to a local test server. The tests cover
 * which I/O object it creates and keeps, what local endpoint it binds, which status texts it
 * reports, which exception each connect failure raises and how the client is left afterwards, how
 * unread input and a reset peer affect IsConnected and CloseConnection, and binding to a chosen
 * local port range. TStatusLog gathers status texts through the client's OnStatus hook.
 */
#include <gtest/gtest.h>

#include "net/io_handler_stack.h"
#include "net/socket_error.h"
#include "net/tcp_client.h"
#include "net/transport_exceptions.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"

namespace {

using namespace std::chrono_literals;

// Replaces the component's OnStatus with a lambda that holds this. The log must therefore outlive
// every status reported while its hook is set. A log made later takes the hook over, as the
// closing log does.
struct TStatusLog {
  explicit TStatusLog(TKvComponent& component) {
    component.OnStatus = [this](TKvComponent*, TKvStatus, const std::string& text) { Texts.push_back(text); };
  }
  std::vector<std::string> Texts;
};

TEST(Connection, ConnectsBindingAnyLocalAddressAndClosesWithStatusTexts) {
  TLoopbackServer server({{TServerStep::AwaitClose()}});
  TKvTCPClient client;
  TStatusLog status(client);
  client.SetHost("localhost");
  client.SetPort(server.Port());
  client.OpenConnection();
  ASSERT_TRUE(client.IsConnected());
  auto* handler = dynamic_cast<TKvIOHandlerStack*>(client.IOHandler());
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(client.OwnsIOHandler());
  // The local side is bound to loopback on a port the system picks, which is nonzero. Nagle's
  // algorithm is on by default.
  EXPECT_EQ(handler->Endpoint()->IP, "127.0.0.1");
  EXPECT_NE(handler->Endpoint()->Port, 0);
  EXPECT_EQ(handler->Endpoint()->RemoteIP, "127.0.0.1");
  EXPECT_EQ(handler->Endpoint()->RemotePort, server.Port());
  EXPECT_TRUE(handler->Endpoint()->UseNagle());

  // Closing reports through the client's hook as it is now, not as the
  // I/O object took it when it opened.
  TStatusLog closing(client);
  client.CloseConnection();
  EXPECT_FALSE(client.IsConnected());
  EXPECT_NE(client.IOHandler(), nullptr);  // kept for the next connect
  // The opening texts went to the first log only, because the second log replaced the hook before
  // the close.
  EXPECT_EQ(status.Texts, (std::vector<std::string>{"Resolving hostname localhost.",
                                                    "Connecting to 127.0.0.1.", "Connected."}));
  EXPECT_EQ(closing.Texts, (std::vector<std::string>{"Disconnecting.", "Disconnected."}));
  ASSERT_TRUE(server.WaitForFinished(1));

  // A reconnect on the kept I/O object is a second connection to the same server, which now counts
  // 2.
  client.OpenConnection();  // the same I/O object connects again
  EXPECT_TRUE(client.IsConnected());
  client.CloseConnection();
  ASSERT_TRUE(server.WaitForFinished(2));
  EXPECT_EQ(server.Connections(), 2);
}

// One failure row: setUp configures a fresh client, and check inspects whatever OpenConnection
// throws.
struct TConnectFailure {
  const char* name;
  std::function<void(TKvTCPClient&)> setUp;
  std::function<void(const std::exception&)> check;
};

TEST(Connection, ConnectFailures) {
  const std::uint16_t closedPort = ClosedPort();
  TUnacceptingListener unaccepting;
  // Builds a check for an EKvSocketError whose code matches and whose message is "Socket Error #
  // <code>" followed by CRLF and the text.
  const auto socketError = [](std::int32_t code, const char* text) {
    return [code, text](const std::exception& failure) {
      const auto* error = dynamic_cast<const EKvSocketError*>(&failure);
      ASSERT_NE(error, nullptr) << failure.what();
      EXPECT_EQ(error->SocketErrorCode, code);
      EXPECT_EQ(error->Message(), std::string("Socket Error # ") + std::to_string(code) + "\r\n" + text);
    };
  };
  const std::vector<TConnectFailure> cases = {
      {"EmptyHost", [](TKvTCPClient& client) { client.SetPort(80); },
       [](const std::exception& failure) {
         EXPECT_NE(dynamic_cast<const EKvHostRequired*>(&failure), nullptr);
         // A missing host fails with EKvHostRequired, whose what() is empty.
         EXPECT_STREQ(failure.what(), "");
       }},
      {"PortZero", [](TKvTCPClient& client) { client.SetHost("127.0.0.1"); },
       [](const std::exception& failure) {
         EXPECT_NE(dynamic_cast<const EKvPortRequired*>(&failure), nullptr);
       }},
      {"Refused",
       [&](TKvTCPClient& client) {
         client.SetHost("127.0.0.1");
         // Nothing listens on ClosedPort, so the connect is refused with 10061.
         client.SetPort(closedPort);
       },
       socketError(10061, "Connection refused.")},
      // A connect with a time limit runs on a thread of its own; its failure
      // comes through as it came.
      {"RefusedOnTheConnectThread",
       [&](TKvTCPClient& client) {
         client.SetHost("127.0.0.1");
         client.SetPort(closedPort);
         client.SetConnectTimeout(5000);
       },
       socketError(10061, "Connection refused.")},
      {"Unresolvable",
       [](TKvTCPClient& client) {
         // A name under .invalid never resolves, so the lookup fails with 11001.
         client.SetHost("no-such-host.invalid");
         client.SetPort(80);
       },
       socketError(11001, "Host not found.")},
      {"TimeLimit",
       [&](TKvTCPClient& client) {
         client.SetHost("127.0.0.1");
         client.SetPort(unaccepting.Port());
         // The listener's port never completes this connect, so the 500 ms limit runs out and
         // raises EKvConnectTimeout.
         client.SetConnectTimeout(500);
       },
       [](const std::exception& failure) {
         EXPECT_NE(dynamic_cast<const EKvConnectTimeout*>(&failure), nullptr) << failure.what();
         EXPECT_STREQ(failure.what(), "Connect timed out.");
       }},
  };
  for (const TConnectFailure& c : cases) {
    SCOPED_TRACE(c.name);
    TKvTCPClient client;
    c.setUp(client);
    ExpectFailure<std::exception>([&] { client.OpenConnection(); },
                                  [&](const std::exception& failure) { c.check(failure); });
    // After any failure the I/O object made for the attempt is gone, so the next open starts
    // without one.
    EXPECT_EQ(client.IOHandler(), nullptr);  // a created I/O object is released again
    EXPECT_FALSE(client.IsConnected());
  }
}

// The server sends three bytes and closes. ReadTextLine finds no line end and raises a graceful
// close, but the bytes stay pending. While they remain, the client counts as connected and refuses
// a second open. Clearing them reports "Disconnected." once.
TEST(Connection, UnreadBytesCountAsConnectedAfterThePeerClosed) {
  TLoopbackServer server({{TServerStep::Send("abc"), TServerStep::Close()}});
  TKvTCPClient client;
  TStatusLog status(client);
  client.SetHost("127.0.0.1");
  client.SetPort(server.Port());
  client.OpenConnection();
  status.Texts.clear();
  EXPECT_THROW(client.IOHandler()->ReadTextLine(), EKvConnClosedGracefully);
  EXPECT_EQ(client.IOHandler()->PendingInput.Used(), 3);
  EXPECT_TRUE(client.IsConnected());
  EXPECT_THROW(client.OpenConnection(), EKvAlreadyConnected);

  client.IOHandler()->ClearPendingInput();
  EXPECT_FALSE(client.IsConnected());
  EXPECT_EQ(status.Texts, std::vector<std::string>{"Disconnected."});
  // Once closed, Fail raises on the closed peer, while ReturnNothing returns quietly.
  EXPECT_THROW(client.CheckPeerClosed(TOnClosed::Fail), EKvConnClosedGracefully);
  client.CheckPeerClosed(TOnClosed::ReturnNothing);
}

TEST(Connection, AResetPeerFailsThePoll) {
  TLoopbackServer server({{TServerStep::ReadBytes(1), TServerStep::Reset()}});
  const auto resetClient = [&](TKvTCPClient& client) {
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    // The server reads one byte before it resets, so this write lets it reach the reset. Waiting
    // for the server to finish makes sure the reset happened before the client polls.
    client.IOHandler()->WriteBytes("x");
  };
  const auto expectReset = [](const std::function<void()>& poll) {
    ExpectFailure<EKvSocketError>([&] { poll(); },
                                  [&](const EKvSocketError& failure) {
                                    EXPECT_EQ(failure.SocketErrorCode, 10054);
                                    EXPECT_EQ(failure.Message(),
                                              "Socket Error # 10054\r\nConnection reset by peer.");
                                  });
  };
  TKvTCPClient polled;
  resetClient(polled);
  ASSERT_TRUE(server.WaitForFinished(1));
  expectReset([&] { polled.IsConnected(); });

  // Closing polls too: the failure passes on, the socket is closed all the same.
  TKvTCPClient closed;
  resetClient(closed);
  ASSERT_TRUE(server.WaitForFinished(2));
  // The 10054 failure passes on out of CloseConnection, yet the socket is already closed.
  expectReset([&] { closed.CloseConnection(); });
  EXPECT_FALSE(closed.IOHandler()->IsOpen());
  EXPECT_FALSE(closed.IsConnected());
}

TEST(Connection, ClosingWhatNeverConnectedDoesNothing) {
  TKvTCPClient client;
  client.CloseConnection();
  EXPECT_FALSE(client.IsConnected());
  // With no connection ever made, Fail raises an EKvException, and ReturnNothing does not.
  EXPECT_THROW(client.CheckPeerClosed(TOnClosed::Fail), EKvException);
  client.CheckPeerClosed(TOnClosed::ReturnNothing);
}

// With minimum equal to maximum, the client binds exactly that free port. A minimum above the
// maximum fails with both bounds in the message.
TEST(Connection, BindsToAChosenLocalPortRange) {
  TLoopbackServer server({{TServerStep::AwaitClose()}});
  const std::uint16_t port = ClosedPort();
  struct {
    std::uint16_t minimum;
    std::uint16_t maximum;
    bool reversed;
  } const cases[] = {
      {port, port, false},
      {static_cast<std::uint16_t>(port + 1), port, true},
  };
  for (const auto& c : cases) {
    TKvTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.BoundPortMin = c.minimum;
    client.BoundPortMax = c.maximum;
    if (!c.reversed) {
      client.OpenConnection();
      EXPECT_EQ(dynamic_cast<TKvIOHandlerStack*>(client.IOHandler())->Endpoint()->Port, port);
    } else {
      ExpectFailure<EKvInvalidPortRange>(
          [&] { client.OpenConnection(); },
          "Invalid Port Range (" + std::to_string(c.minimum) + " - " + std::to_string(c.maximum) + ")");
    }
  }
}

}  // namespace
