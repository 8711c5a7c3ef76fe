/*
 * Keeps the process-wide stack state in one static. StackAcquire loads the socket library and name
 * functions for the first user, then builds the stack object through StackClass. StackRelease
 * destroys the object after the last user but leaves the library loaded; StopSocketLayer unloads
 * it at exit. The TKvStackWindows methods wrap the Winsock function table and pass results through
 * CheckResult, so a failing call becomes an exception. Name resolution answers localhost and
 * address literals without asking the library.
 */
#include "net/stack.h"

#include <cstdlib>
#include <mutex>

#include "net/host_lookup.h"
#include "net/ip_address.h"
#include "net/socket_error.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"
#include "net/winsock_api.h"
#include "rtl/text.h"

namespace {

// The default StackClass: a plain TKvStackWindows.
std::unique_ptr<TKvStackWindows> CreateWindowsStack() { return std::make_unique<TKvStackWindows>(); }

struct TStackState {
  std::mutex StackLock;
  std::int32_t UsageCount = 0;
  bool StackStarted = false;
  std::unique_ptr<TKvStackWindows> Stack;
  TKvStackClass StackClass = &CreateWindowsStack;
  bool StopRegistered = false;
};

TStackState& State() {
  // A function-local static is built on first use, with thread-safe initialisation, whatever order
  // other files' statics start in.
  static TStackState state;
  return state;
}

// Windows Sockets stays started until the program ends. The stop is an
// exit handler registered once the library has loaded: it then runs before
// the objects that loading created (the loader's module table among them)
// are destroyed, so it unloads through live objects.
void StopSocketLayer() {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  // Returns early when the library was never loaded or is already stopped.
  if (!state.StackStarted) return;
  UnloadNameFunctions();
  UnloadSocketLibrary();
  state.StackStarted = false;
}

enum class TReadiness { ToRead, ToWrite };

// Whether a descriptor of `list` is ready within `limit` ms (kNoTimeLimit:
// no limit).
bool SelectReady(TKvSocketListWindows& list, TReadiness readiness, std::int32_t limit) {
  platform::fd_set_ws set = list.DescriptorSet();
  // Splits ms into seconds and microseconds: 2500 gives 2 s and 500000 µs. For kNoTimeLimit the
  // value is never used, because a null timeout is passed.
  platform::timeval_ws timeout{limit / 1000, (limit % 1000) * 1000};
  // The copy goes in as either the read set or the write set. select removes the descriptors that
  // are not ready, so the count left afterwards tells readiness, and the list itself stays
  // untouched.
  platform::fd_set_ws* const reading = readiness == TReadiness::ToRead ? &set : nullptr;
  platform::fd_set_ws* const writing = readiness == TReadiness::ToWrite ? &set : nullptr;
  // Winsock ignores the first argument. A timeout returns 0 and leaves the count at 0, so the
  // result is false; an error throws through CheckResult.
  CheckResult(Winsock.select(0, reading, writing, nullptr, limit == kNoTimeLimit ? nullptr : &timeout));
  return set.fd_count > 0;
}

// The first address the library finds for `host`, asked on this thread.
std::string LookUpHere(const TKvLookupFunctions& functions, const std::string& host, TKvIPVersion version) {
  TKvHostLookup lookup(host, version, functions);
  lookup.Ask();
  return lookup.Answer();
}

}  // namespace

void StackAcquire() {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  if (state.UsageCount == 0) {
    // A stack object that exists while the count is 0 breaks the counting rule, so the acquire
    // refuses.
    if (state.Stack) throw EKvException("Stack already created.");
    if (state.StackClass == nullptr) throw EKvException("Stack Class is undefined.");
    if (!state.StackStarted) {
      // A load failure is rethrown as EKvStackInitializationFailed with the original message.
      // StackStarted stays false, so the next acquire tries the load again.
      try {
        LoadSocketLibrary();
        LoadNameFunctions();
      } catch (const Exception& failure) {
        throw EKvStackInitializationFailed(failure.Message());
      }
      state.StackStarted = true;
      // Registers the exit handler at most once; if atexit fails, a later start tries again.
      // StackStarted stays true after the last release, so later acquires skip the load.
      if (!state.StopRegistered) state.StopRegistered = std::atexit(&StopSocketLayer) == 0;
    }
    // If the factory throws, UsageCount is not raised and the next acquire retries creation.
    state.Stack = state.StackClass();
  }
  ++state.UsageCount;
}

void StackRelease() {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  // A release at count 0 is ignored rather than driving the count negative.
  if (state.UsageCount > 0 && --state.UsageCount == 0) state.Stack.reset();
}

// No lock and no null check: the reference is valid only between an acquire and its release.
TKvStackWindows& GStack() { return *State().Stack; }

std::int32_t UsageCount() {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  return state.UsageCount;
}

bool StackStarted() {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  return state.StackStarted;
}

void SetStackClass(TKvStackClass stackClass) {
  TStackState& state = State();
  std::lock_guard guard(state.StackLock);
  state.StackClass = stackClass;
}

platform::SOCKET TKvStackWindows::NewStreamSocket(int type, int protocol, TKvIPVersion version) {
  const platform::SOCKET descriptor = Winsock.socket(AddressFamilyOf(version), type, protocol);
  if (descriptor == platform::INVALID_SOCKET) RaiseSocketFailure(Winsock.WSAGetLastError());
  return descriptor;
}

void TKvStackWindows::Bind(platform::SOCKET descriptor, const std::string& ip, std::uint16_t port,
                           TKvIPVersion version) {
  const TKvSocketAddress address = MakeSocketAddress(ip, port, version);
  CheckResult(Winsock.bind(descriptor, address.Address(), address.Length));
}

void TKvStackWindows::Connect(platform::SOCKET descriptor, const std::string& ip, std::uint16_t port,
                              TKvIPVersion version) {
  const TKvSocketAddress address = MakeSocketAddress(ip, port, version);
  CheckResult(Winsock.connect(descriptor, address.Address(), address.Length));
}

void TKvStackWindows::GetSocketName(platform::SOCKET descriptor, std::string& ip, std::uint16_t& port,
                                    TKvIPVersion& version) {
  // A sockaddr_in6 buffer holds either family's address. ReadSocketAddress decodes the family into
  // `version` as well as the address and port.
  platform::sockaddr_in6_ws storage{};
  int length = sizeof storage;
  CheckResult(Winsock.getsockname(descriptor, reinterpret_cast<platform::sockaddr_ws*>(&storage), &length));
  ReadSocketAddress(storage, ip, port, version);
}

void TKvStackWindows::GetPeerName(platform::SOCKET descriptor, std::string& ip, std::uint16_t& port,
                                  TKvIPVersion& version) {
  platform::sockaddr_in6_ws storage{};
  int length = sizeof storage;
  CheckResult(Winsock.getpeername(descriptor, reinterpret_cast<platform::sockaddr_ws*>(&storage), &length));
  ReadSocketAddress(storage, ip, port, version);
}

std::int32_t TKvStackWindows::Receive(platform::SOCKET descriptor, std::uint8_t* block, std::int32_t length) {
  // CheckResult passes a non-error result through, so the byte count is returned.
  return CheckResult(Winsock.recv(descriptor, reinterpret_cast<char*>(block), length, 0));
}

std::int32_t TKvStackWindows::Send(platform::SOCKET descriptor, const std::uint8_t* bytes,
                                   std::int32_t length) {
  return CheckResult(Winsock.send(descriptor, reinterpret_cast<const char*>(bytes), length, 0));
}

bool TKvStackWindows::SelectReadable(TKvSocketListWindows& list, std::int32_t limit) {
  return SelectReady(list, TReadiness::ToRead, limit);
}

bool TKvStackWindows::SelectWritable(TKvSocketListWindows& list, std::int32_t limit) {
  return SelectReady(list, TReadiness::ToWrite, limit);
}

// The result is ignored, so this works on a descriptor that is not yet connected.
void TKvStackWindows::Shutdown(platform::SOCKET descriptor) { Winsock.shutdown(descriptor, platform::SD_BOTH); }

void TKvStackWindows::ShutdownAndClose(platform::SOCKET descriptor) {
  // Both results are ignored, so the descriptor is closed even when the shutdown fails.
  Winsock.shutdown(descriptor, platform::SD_SEND);
  Winsock.closesocket(descriptor);
}

std::int32_t TKvStackWindows::GetSocketOption(platform::SOCKET descriptor, int level, int option) {
  // Reads into a 4-byte int that starts at 0, the size integer options such as SO_TYPE and
  // TCP_NODELAY use.
  std::int32_t value = 0;
  int length = sizeof value;
  CheckResult(Winsock.getsockopt(descriptor, level, option, reinterpret_cast<char*>(&value), &length));
  return value;
}

void TKvStackWindows::SetSocketOption(platform::SOCKET descriptor, int level, int option,
                                      std::int32_t value) {
  CheckResult(
      Winsock.setsockopt(descriptor, level, option, reinterpret_cast<const char*>(&value), sizeof value));
}

std::string TKvStackWindows::ResolveName(const std::string& host, TKvIPVersion version) {
  return ResolveHostName(CurrentLookupFunctions(), host, version);
}

std::string TKvStackWindows::LookupHost(const std::string& host, TKvIPVersion version) {
  // Unlike ResolveName, this always asks the library, even for a literal address.
  return LookUpHere(CurrentLookupFunctions(), host, version);
}

std::optional<std::string> KnownAddress(const std::string& host, TKvIPVersion version) {
  // Only for IPv4 are "LOCALHOST" and dotted quads answered here. Under IPv6, "localhost" is not
  // special and goes to the lookup.
  if (version == TKvIPVersion::Kv_IPv4) {
    if (SameText(host, "LOCALHOST")) return "127.0.0.1";
    if (IsDottedQuad(host)) return host;
  } else if (const auto bytes = ParseIPv6(host)) {
    return FormatIPv6(bytes->data());
  }
  return std::nullopt;
}

std::string ResolveHostName(const TKvLookupFunctions& functions, const std::string& host, TKvIPVersion version) {
  // Only a name with no known address costs a lookup on the calling thread.
  if (std::optional<std::string> known = KnownAddress(host, version)) return *known;
  return LookUpHere(functions, host, version);
}
