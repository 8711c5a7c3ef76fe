// A connection with an anti-freeze never holds its thread in one piece while
// it waits: Process runs between the slices of every wait (a name, a
// connect, input), and a Process that raises ends the wait at once with its
// own failure.

#include "net/anti_freeze.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "net/io_handler.h"
#include "net/resolve_thread.h"
#include "net/socket_error.h"
#include "net/stack.h"
#include "net/tcp_client.h"
#include "net/transport_exceptions.h"
#include "platform/loader.h"
#include "platform/winsock.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_folder.h"

namespace {

using namespace std::chrono_literals;

// The user giving up, as the test's anti-freeze raises it.
class EGivenUp : public std::exception {};

// Counts its calls, and gives the wait up at call `giveUpAt` (0: never).
class TCountingAntiFreeze : public TKvAntiFreezeBase {
 public:
  explicit TCountingAntiFreeze(int giveUpAt = 0) : giveUpAt_(giveUpAt) { IdleTimeOut = 20; }

  int Calls = 0;

 protected:
  void Process() override {
    if (++Calls == giveUpAt_) throw EGivenUp();
  }

 private:
  int giveUpAt_;
};

class AntiFreezeTest : public testing::Test {
 protected:
  // A client connected to `server`, with the anti-freeze, that gives a
  // silent server up after `stallLimit` ms.
  void Connect(const TLoopbackServer& server, std::int32_t stallLimit = 60000) {
    client_.SetHost("127.0.0.1");
    client_.SetPort(server.Port());
    client_.StallLimit = stallLimit;
    client_.SetAntiFreeze(&antiFreeze_);
    client_.OpenConnection();
  }

  TCountingAntiFreeze antiFreeze_;
  TKvTCPClient client_;
};

TEST_F(AntiFreezeTest, AReadOnASilentServerCallsItAllTheWhile) {
  TLoopbackServer server({{TServerStep::AwaitClose()}});
  Connect(server, 400);
  const int callsBefore = antiFreeze_.Calls;
  EXPECT_THROW(client_.IOHandler()->ReadTextLine(), EKvReadTimeout);
  // Every 20 ms of 400: about 20 calls, and never more than one a slice.
  // A busy machine may stretch the slices many times over, but a wait in
  // one piece would call it once at most.
  const int calls = antiFreeze_.Calls - callsBefore;
  EXPECT_GE(calls, 3);
  EXPECT_LE(calls, 22);
}

TEST_F(AntiFreezeTest, AProcessThatRaisesEndsTheReadAtOnce) {
  TLoopbackServer server({{TServerStep::AwaitClose()}});
  Connect(server);
  TCountingAntiFreeze giveUp(3);
  client_.SetAntiFreeze(&giveUp);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client_.IOHandler()->ReadTextLine(), EGivenUp);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // long before the minute of the stall limit
  EXPECT_EQ(giveUp.Calls, 3);
  client_.CloseConnection();
  EXPECT_TRUE(server.WaitForFinished(1));
}

// Looking at a connection, as closing it does, waits for nothing and so
// never gives anything up.
TEST_F(AntiFreezeTest, LookingAtTheConnectionCallsNothing) {
  TLoopbackServer server({{TServerStep::AwaitClose()}});
  Connect(server);
  TCountingAntiFreeze giveUp(1);
  client_.SetAntiFreeze(&giveUp);
  EXPECT_TRUE(client_.IsConnected());
  client_.CloseConnection();
  EXPECT_EQ(giveUp.Calls, 0);
}

// The connect runs on a thread of its own while the caller waits in slices;
// given up, the connection is closed and the thread gone. A give-up at the
// first slice may come before the thread has begun to connect.
TEST_F(AntiFreezeTest, AConnectNobodyAnswersIsGivenUpAtOnce) {
  TUnacceptingListener unaccepting;
  for (const int giveUpAt : {1, 3}) {
    SCOPED_TRACE(giveUpAt);
    TCountingAntiFreeze giveUp(giveUpAt);
    TKvTCPClient client;
    client.SetHost("127.0.0.1");
    client.SetPort(unaccepting.Port());
    client.SetAntiFreeze(&giveUp);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.OpenConnection(), EGivenUp);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(giveUp.Calls, giveUpAt);
    EXPECT_FALSE(client.IsConnected());
  }
}

// A socket library whose connect fails as no socket does.
int ConnectThatRunsOutOfMemory(platform::SOCKET, const platform::sockaddr_ws*, int) { throw std::bad_alloc(); }

// Whatever the connect thread meets reaches the caller as a failure of the
// connect; the program goes on. The socket library is registered before
// anything binds its connect: in a process of its own.
TEST(ConnectThreadDeathTest, AFailureOfAnyKindReachesTheCaller) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::vector<platform::TModuleExport> exports = platform::WinsockExports();
        for (auto& entry : exports) {
          if (entry.Name == "connect") {
            entry.Address = reinterpret_cast<platform::FARPROC>(&ConnectThatRunsOutOfMemory);
          }
        }
        platform::RegisterModule("WS2_32.DLL", exports);
        TCountingAntiFreeze antiFreeze;
        TKvTCPClient client;
        client.SetHost("127.0.0.1");
        client.SetPort(9);
        client.SetAntiFreeze(&antiFreeze);
        try {
          client.OpenConnection();
        } catch (const EKvConnectException& failure) {
          std::exit(failure.Message() == "std::bad_alloc" && !client.IsConnected() ? 0 : 2);
        }
        std::exit(3);
      },
      testing::ExitedWithCode(0), "");
}

// The name is looked up on a thread of its own; what it finds, or the
// failure it meets, is what the stack finds without one.
TEST(ResolveThread, FindsWhatTheStackFinds) {
  const TKvTCPClient stackUser;
  char machine[256] = {};
  gethostname(machine, sizeof machine - 1);
  const auto outcome = [](const std::function<std::string()>& lookUp) {
    try {
      return lookUp();
    } catch (const EKvSocketError& failure) {
      return "failure " + std::to_string(failure.SocketErrorCode);
    }
  };
  for (const std::string& host : {std::string(machine), std::string("korvel-updater-test.invalid")}) {
    const std::string direct = outcome([&] { return GStack().ResolveName(host, TKvIPVersion::Kv_IPv4); });
    TKvResolveThread lookup(host, TKvIPVersion::Kv_IPv4);
    ASSERT_TRUE(lookup.WaitFor(20000)) << host;
    EXPECT_EQ(outcome([&] { return lookup.Address(); }), direct) << host;
  }
  EXPECT_EQ(outcome([] {
              TKvResolveThread lookup("korvel-updater-test.invalid", TKvIPVersion::Kv_IPv4);
              lookup.WaitFor(20000);
              return lookup.Address();
            }),
            "failure 11001");
}

// A socket library whose gethostbyname hangs until the program has ended,
// then fails, and which tells through a pipe what the lookup's thread does:
// 'a' when it asks the library for that failure, 'e' when it has ended.
// Pipes are plain descriptors, which no step of the program's end destroys.
int letGo[2] = {-1, -1};
int told[2] = {-1, -1};
thread_local bool onTheLookupsThread = false;

struct TThreadEndSignal {
  ~TThreadEndSignal() { (void)!write(told[1], "e", 1); }
};

platform::hostent_ws* GetHostByNameThatHangs(const char*) {
  thread_local TThreadEndSignal signal;
  (void)signal;
  onTheLookupsThread = true;
  char byte = 0;
  (void)!read(letGo[0], &byte, 1);
  platform::WSASetLastError(platform::WSAHOST_NOT_FOUND);
  return nullptr;
}

int WSAGetLastErrorThatTells() {
  if (onTheLookupsThread) (void)!write(told[1], "a", 1);
  return platform::WSAGetLastError();
}

// The last step of the program's end: lets the lookup fail, and waits for
// its thread to end. It ends the process with 4 when the thread does not
// end, with 6 when it ended without asking the library it began with.
void LetTheLookupEnd() {
  (void)!write(letGo[1], "x", 1);
  std::string heard;
  while (heard.empty() || heard.back() != 'e') {
    pollfd ready{told[0], POLLIN, 0};
    char byte = 0;
    if (heard.size() == 2 || poll(&ready, 1, 10000) != 1 || read(told[0], &byte, 1) != 1) _exit(4);
    heard += byte;
  }
  if (heard != "ae") _exit(6);
}

// A program ends while a lookup it gave up hangs, and the lookup ends only
// after every other step of the program's end: the socket library
// unloaded, the program's objects destroyed. Its thread must touch none of
// them, and it takes its answer from the functions it began with. The
// library has no name functions, as on an older system, so that the lookup
// goes through gethostbyname and asks for the failure separately.
TEST(ResolveThreadDeathTest, AProgramEndsCleanlyWhileALookupHangs) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit(&LetTheLookupEnd);  // the first to register runs last
        if (pipe(letGo) != 0 || pipe(told) != 0) std::exit(5);
        std::vector<platform::TModuleExport> exports;
        for (const platform::TModuleExport& entry : platform::WinsockExports()) {
          if (entry.Name == "GetAddrInfoW") continue;
          exports.push_back(entry);
          if (entry.Name == "gethostbyname") {
            exports.back().Address = reinterpret_cast<platform::FARPROC>(&GetHostByNameThatHangs);
          } else if (entry.Name == "WSAGetLastError") {
            exports.back().Address = reinterpret_cast<platform::FARPROC>(&WSAGetLastErrorThatTells);
          }
        }
        platform::RegisterModule("WS2_32.DLL", exports);
        {
          const TKvTCPClient stackUser;
          TKvResolveThread lookup("download.korvel.test", TKvIPVersion::Kv_IPv4);
          if (lookup.WaitFor(50)) std::exit(2);
        }
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// A name server that never answers: the lookup goes on, but the caller
// gives it up at once. The name server is a silent port on this machine,
// made the only one of a process of its own (which needs the right to
// mount and to take port 53). The process is started afresh, as a program
// is: the lookup's thread is no thread of a copy of this process.
TEST(AntiFreezeLookupDeathTest, ANameThatNeverResolvesIsGivenUpAtOnce) {
  if (!TSilentUdpPort(53).Bound()) GTEST_SKIP() << "port 53 cannot be taken here";
  if (RunInChildProcess([] { std::_Exit(unshare(CLONE_NEWNS) == 0 ? 0 : 77); }) == 77) {
    GTEST_SKIP() << "no mount namespace can be made here";
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const TSilentUdpPort nameServer(53);
        const TTempFolder folder;
        const std::filesystem::path resolver =
            folder.WriteFile("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n");
        if (!nameServer.Bound() || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
          std::exit(4);
        }
        TCountingAntiFreeze giveUp(5);
        TKvTCPClient client;
        client.SetHost("download.korvel.test");
        client.SetPort(80);
        client.SetAntiFreeze(&giveUp);
        const auto start = std::chrono::steady_clock::now();
        try {
          client.OpenConnection();
        } catch (const EGivenUp&) {
          std::exit(std::chrono::steady_clock::now() - start < 10s ? 0 : 2);
        }
        std::exit(3);
      },
      // 2: given up late; 3: not given up; 4: no name server of its own.
      testing::ExitedWithCode(0), "");
}

}  // namespace
