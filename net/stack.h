#pragma once
// The socket layer's shared stack object: alive while any transport
// component exists, it starts Windows Sockets once per process and offers
// the socket operations of the endpoint and the I/O object. Every failure of
// the socket library becomes a failure object through RaiseSocketFailure,
// the one translator (through CheckResult for a call that answers
// SOCKET_ERROR).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "net/host_lookup.h"
#include "net/ip_version.h"
#include "net/socket_list.h"
#include "net/winsock_api.h"
#include "platform/winsock.h"

class TKvStackWindows {
 public:
  platform::SOCKET NewStreamSocket(int type, int protocol, TKvIPVersion version);
  void Bind(platform::SOCKET descriptor, const std::string& ip, std::uint16_t port, TKvIPVersion version);
  void Connect(platform::SOCKET descriptor, const std::string& ip, std::uint16_t port, TKvIPVersion version);
  void GetSocketName(platform::SOCKET descriptor, std::string& ip, std::uint16_t& port,
                     TKvIPVersion& version);
  void GetPeerName(platform::SOCKET descriptor, std::string& ip, std::uint16_t& port, TKvIPVersion& version);
  // The count received; 0 when the peer has closed.
  std::int32_t Receive(platform::SOCKET descriptor, std::uint8_t* block, std::int32_t length);
  // The count the platform accepted, possibly fewer than given.
  std::int32_t Send(platform::SOCKET descriptor, const std::uint8_t* bytes, std::int32_t length);
  // Whether a descriptor of `list` is readable within `limit` ms
  // (kNoTimeLimit: no limit).
  bool SelectReadable(TKvSocketListWindows& list, std::int32_t limit);
  // Whether a descriptor of `list` can take more bytes to send within
  // `limit` ms (kNoTimeLimit: no limit).
  bool SelectWritable(TKvSocketListWindows& list, std::int32_t limit);
  // Shuts both directions down and keeps the descriptor; the result is
  // ignored.
  void Shutdown(platform::SOCKET descriptor);
  // Shuts the sending direction and closes; the results are ignored.
  void ShutdownAndClose(platform::SOCKET descriptor);
  std::int32_t GetSocketOption(platform::SOCKET descriptor, int level, int option);
  void SetSocketOption(platform::SOCKET descriptor, int level, int option, std::int32_t value);

  // "LOCALHOST" is 127.0.0.1 and a dotted address stays as it is (IPv4); a
  // valid IPv6 literal comes back in canonical form; other names are looked
  // up.
  std::string ResolveName(const std::string& host, TKvIPVersion version);
  // The first address the platform finds for `host`.
  std::string LookupHost(const std::string& host, TKvIPVersion version);
};

// The address ResolveName gives `host` without asking the library:
// "LOCALHOST" and a dotted address (IPv4), an IPv6 literal in canonical
// form; none for a name to look up.
std::optional<std::string> KnownAddress(const std::string& host, TKvIPVersion version);
// ResolveName through `functions` (CurrentLookupFunctions).
std::string ResolveHostName(const TKvLookupFunctions& functions, const std::string& host, TKvIPVersion version);

// Counts one user of the stack object, creating it for the first.
void StackAcquire();
// Uncounts one user, releasing the stack object after the last.
void StackRelease();
// The stack object; only valid while its user holds an acquire.
TKvStackWindows& GStack();
std::int32_t UsageCount();
bool StackStarted();

// The class the stack object is made of, set at program start.
using TKvStackClass = std::unique_ptr<TKvStackWindows> (*)();
void SetStackClass(TKvStackClass stackClass);
