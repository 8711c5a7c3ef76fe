/*
 * Tests the socket layer beneath the transport. It checks error texts and the exceptions raised
 * for socket codes, and it parses and formats IPv4 and IPv6 addresses. It also covers the 64-entry
 * descriptor set, name resolution through the real resolver and through stub name functions, and
 * the binding of Winsock entry points by name. Several tests rely on the process-wide stack state:
 * the usage count, whether Windows Sockets has started, the registered module exports and the
 * stack class factory. Each test restores what it changed so that later tests start from a usage
 * count of 0.
 */
#include <gtest/gtest.h>

#include "net/ip_address.h"
#include "net/socket_error.h"
#include "net/socket_list.h"
#include "net/stack.h"
#include "net/transport_exceptions.h"
#include "net/winsock_api.h"
#include "platform/loader.h"
#include "rtl/exception.h"
#include "tests/fixtures/failures.h"

namespace {

// Keeps the stack object alive for a test, as a transport component does.
class StackUser : public testing::Test {
 protected:
  // Acquires in the constructor and releases in the destructor, so every test in this fixture runs
  // with a usage count of at least one.
  StackUser() { StackAcquire(); }
  ~StackUser() override { StackRelease(); }
};

TEST(SocketLayer, ErrorTextsCarryTheCodeAndItsText) {
  // The text is "Socket Error # ", the code, CRLF, then the code's own text. A code with no known
  // text, such as 12345, ends right after the CRLF.
  EXPECT_EQ(ErrorText(10061), "Socket Error # 10061\r\nConnection refused.");
  EXPECT_EQ(ErrorText(10054), "Socket Error # 10054\r\nConnection reset by peer.");
  EXPECT_EQ(ErrorText(10066), "Socket Error # 10066\r\nDirectory not empty");
  EXPECT_EQ(ErrorText(11001), "Socket Error # 11001\r\nHost not found.");
  EXPECT_EQ(ErrorText(12345), "Socket Error # 12345\r\n");
  // Code 10038 raises the more specific EKvNotASocket. Other codes such as 10060 raise
  // EKvSocketError carrying the code and the same text.
  EXPECT_THROW(RaiseSocketFailure(10038), EKvNotASocket);
  try {
    RaiseSocketFailure(10060);
  } catch (const EKvSocketError& failure) {
    EXPECT_EQ(failure.SocketErrorCode, 10060);
    EXPECT_EQ(failure.Message(), "Socket Error # 10060\r\nConnection timed out.");
  }
}

TEST(SocketLayer, DottedQuads) {
  struct {
    const char* text;
    bool dotted;
  } const cases[] = {{"127.0.0.1", true},  {"0.0.0.0", true},     {"255.255.255.255", true},
                     {" 1. 2 .3.4", true}, {"10.0.0.256", false}, {"1.2.3", false},
                     {"1.2.3.4.5", false}, {"1.2.3.-1", false},   {"a.b.c.d", false},
                     {"1..2.3", false},    {"", false},           {"localhost", false}};
  // Spaces around a part are accepted. A part over 255, a missing or extra part, a sign, a letter
  // or an empty part is rejected.
  for (const auto& c : cases) EXPECT_EQ(IsDottedQuad(c.text), c.dotted) << c.text;
  const auto bytes = ParseDottedQuad("192.168.1.300");  // the low 8 bits of each part
  // Each part keeps only its low 8 bits: 300 is 256 + 44, so it formats as 44.
  EXPECT_EQ(FormatDottedQuad(bytes.data()), "192.168.1.44");
  EXPECT_THROW(ParseDottedQuad("1.2.x.4"), EConvertError);
}

TEST(SocketLayer, IPv6Text) {
  struct {
    const char* text;
    const char* formatted;  // empty: not an IPv6 literal
  } const cases[] = {
      {"::1", "0:0:0:0:0:0:0:1"},
      {"fe80::a:0BCD", "FE80:0:0:0:0:0:A:BCD"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"::ffff:192.168.0.1", "0:0:0:0:0:FFFF:C0A8:1"},
      {"::", "0:0:0:0:0:0:0:0"},
      {"1::2::3", ""},
      {"12345::", ""},
      {"1:2:3:4:5:6:7", ""},
      {"localhost", ""},
  };
  for (const auto& c : cases) {
    const auto bytes = ParseIPv6(c.text);
    EXPECT_EQ(bytes ? FormatIPv6(bytes->data()) : "", c.formatted) << c.text;
  }
}

TEST(SocketLayer, TheDescriptorSetHoldsSixtyFour) {
  TKvSocketListWindows list;
  for (platform::SOCKET descriptor = 0; descriptor < 64; ++descriptor) list.Add(descriptor);
  // The set holds descriptors 0 to 63, so a sixty-fifth fails with the set-size exception.
  ExpectFailure<EKvStackSetSizeExceeded>([&] { list.Add(64); }, "Set Size Exceeded.");
  list.Remove(3);  // the last takes its place
  // Removal moves the last entry, 63, into the freed slot 3 instead of shifting the rest.
  EXPECT_EQ(list.DescriptorSet().fd_array[3], 63u);
  EXPECT_EQ(list.Count(), 63);
  EXPECT_FALSE(list.Contains(3));
}

TEST_F(StackUser, ResolvesNames) {
  // The name matches regardless of case, and an IPv4 literal comes back unchanged without a
  // lookup.
  EXPECT_EQ(GStack().ResolveName("LocalHost", TKvIPVersion::Kv_IPv4), "127.0.0.1");
  EXPECT_EQ(GStack().ResolveName("10.1.2.3", TKvIPVersion::Kv_IPv4), "10.1.2.3");
  EXPECT_EQ(GStack().ResolveName("::1", TKvIPVersion::Kv_IPv6), "0:0:0:0:0:0:0:1");
  EXPECT_EQ(GStack().LookupHost("127.0.0.2", TKvIPVersion::Kv_IPv4),
            "127.0.0.2");  // the resolver, not the shortcut
  EXPECT_TRUE(NameFunctionsAvailable());
}

TEST_F(StackUser, AnUnknownHostIsNotFound) {
  ExpectFailure<EKvSocketError>([&] { GStack().ResolveName("no-such-host.invalid", TKvIPVersion::Kv_IPv4); },
                                [&](const EKvSocketError& failure) {
                                  EXPECT_EQ(failure.SocketErrorCode, 11001);
                                  EXPECT_EQ(failure.Message(), "Socket Error # 11001\r\nHost not found.");
                                });
}

// Name functions whose lookup answers with the code the test sets.
int lookupAnswer = 0;

// Clears the result pointer and returns whatever code the test stored in lookupAnswer, so each
// case sees its own code.
int AnsweringGetAddrInfo(const char16_t*, const char16_t*, const platform::ADDRINFOW*, platform::ADDRINFOW** found) {
  *found = nullptr;
  return lookupAnswer;
}

// A lookup fails with the code the platform's name function answers, its
// resolver's results already translated there, whatever the number.
TEST(SocketLayer, ALookupFailsWithTheCodeTheNameFunctionAnswers) {
  const TKvLookupFunctions functions{.Names = TKvNameFunctions{.GetAddrInfoW = &AnsweringGetAddrInfo,
                                                                .FreeAddrInfoW = &platform::FreeAddrInfoW,
                                                                .GetNameInfoW = &platform::GetNameInfoW}};
  const struct {
    const char* name;
    int answer;
    const char* message;
  } cases[] = {
      {"HostNotFound", 11001, "Socket Error # 11001\r\nHost not found."},
      {"NoAddressOfTheFamily", 11004, "Socket Error # 11004\r\n"},
      {"TryAgain", 11002, "Socket Error # 11002\r\n"},
      {"OutOfMemory", 8, "Socket Error # 8\r\n"},
  };
  for (const auto& c : cases) {
    lookupAnswer = c.answer;
    ExpectFailure<EKvSocketError>([&] { ResolveHostName(functions, "korvel.test", TKvIPVersion::Kv_IPv4); },
                                  [&](const EKvSocketError& failure) {
                                    EXPECT_EQ(failure.SocketErrorCode, c.answer) << c.name;
                                    EXPECT_EQ(failure.Message(), c.message) << c.name;
                                  });
  }
}

TEST_F(StackUser, EntryPointsBindByNameOnFirstUse) {
  // The entry point binds by name only when first called. A name the library lacks fails with
  // 10022 and the invalid-argument text, prefixed with the function name.
  TKvEntryPoint<int()> missing("NoSuchWinsockFunction");
  ExpectFailure<EKvWinsockStubError>(
      [&] { missing(); },
      [&](const EKvWinsockStubError& failure) {
        EXPECT_EQ(failure.Win32Error, 10022u);
        EXPECT_EQ(failure.Title, "Error on call to Winsock2 library function NoSuchWinsockFunction");
        EXPECT_EQ(failure.Message(),
                  "Error on call to Winsock2 library function NoSuchWinsockFunction: An invalid argument was "
                  "supplied.");
      });
}

TEST(SocketLayer, NothingBindsWhileTheLibraryIsNotLoaded) {
  ASSERT_EQ(UsageCount(), 0);
  // The library is loaded exactly when the socket layer has started; the
  // test leaves it as it found it.
  const bool started = StackStarted();
  // Once the library is unloaded, binding any entry point fails with 10093. The library is
  // reloaded afterwards only if it was loaded before.
  UnloadSocketLibrary();
  ExpectFailure<EKvWinsockStubError>(
      [&] { BindEntryPoint("socket"); },
      [&](const EKvWinsockStubError& failure) {
        EXPECT_EQ(failure.Win32Error, 10093u);
        EXPECT_EQ(failure.Message(),
                  "Error on call to Winsock2 library function socket: Either the application has not called "
                  "WSAStartup, "
                  "or WSAStartup failed.");
      });
  if (started) LoadSocketLibrary();
}

// Windows Sockets refusing to start the first time.
int RefusingStartup(platform::WORD version, platform::WSADATA* data) {
  // The static flag makes only the first call refuse with 10091; every later call goes to the real
  // WSAStartup.
  static bool refused = false;
  if (!refused) {
    refused = true;
    return 10091;
  }
  return platform::WSAStartup(version, data);
}

TEST(SocketLayer, AStartThatFailsIsReportedToTheFirstUser) {
  // Once started, Windows Sockets stays started in the process, so the failing start can only be
  // staged in a process where it has not run yet.
  if (StackStarted()) GTEST_SKIP() << "needs a process in which the socket layer has not started yet";
  std::vector<platform::TModuleExport> exports = platform::WinsockExports();
  for (auto& entry : exports) {
    if (entry.Name == "WSAStartup") entry.Address = reinterpret_cast<platform::FARPROC>(&RefusingStartup);
  }
  // Registers the Winsock exports with WSAStartup replaced by RefusingStartup, so the next load of
  // the library picks up the refusal.
  platform::RegisterModule("WS2_32.DLL", exports);
  ExpectFailure<EKvStackInitializationFailed>(
      [&] { StackAcquire(); },
      [&](const EKvStackInitializationFailed& failure) {
        EXPECT_EQ(failure.Message(),
                  "Error on loading Winsock2 library (WS2_32.DLL): WSAStartup cannot function at this time "
                  "because the "
                  "underlying system it uses to provide network services is currently unavailable.");
      });
  // A failed start must leave no user counted and the layer not started, so the next acquire
  // retries from scratch.
  EXPECT_EQ(UsageCount(), 0);
  EXPECT_FALSE(StackStarted());
  StackAcquire();  // a later start succeeds
  EXPECT_TRUE(StackStarted());
  StackRelease();
  // Restores the real exports, so later loads in the process use the real WSAStartup.
  platform::RegisterModule("WS2_32.DLL", platform::WinsockExports());
}

// Stopping Windows Sockets at program end unloads the library through the
// loader; under the sanitizer build an exit that reached freed memory
// aborts the process instead of ending it with its status.
TEST(SocketLayerDeathTest, AProcessThatUsedTheSocketLayerEndsCleanly) {
  // The threadsafe style re-runs the test binary for the child, so the child starts from a fresh
  // process state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StackAcquire();
        GStack().ResolveName("localhost", TKvIPVersion::Kv_IPv4);
        StackRelease();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SocketLayer, TheStackObjectLivesWhileItHasUsers) {
  ASSERT_EQ(UsageCount(), 0);
  StackAcquire();
  StackAcquire();
  EXPECT_EQ(UsageCount(), 2);
  EXPECT_TRUE(StackStarted());
  StackRelease();
  StackRelease();
  // A release with no users left keeps the count at 0 instead of going negative.
  StackRelease();  // never below zero
  EXPECT_EQ(UsageCount(), 0);
  EXPECT_TRUE(StackStarted());  // Windows Sockets stays started

  // With no stack class set, acquiring fails. The default factory is restored afterwards so later
  // tests can acquire.
  SetStackClass(nullptr);
  ExpectFailure<EKvException>([&] { StackAcquire(); }, "Stack Class is undefined.");
  SetStackClass([] { return std::make_unique<TKvStackWindows>(); });
  EXPECT_EQ(UsageCount(), 0);
}

}  // namespace
