#pragma once
// The socket layer's shared stack object: alive while any transport
// component exists, it starts Windows Sockets once per process and offers
// the socket operations of the endpoint and the I/O object. Every operation
// that fails on error fails through CheckResult.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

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

// ResolveName through `functions`, the socket library's name functions as
// they were when the lookup began (none: the older gethostbyname), so that
// a lookup on a thread of its own does not depend on the library or the
// stack object staying loaded.
std::string ResolveHostName(const std::optional<TKvNameFunctions>& functions, const std::string& host,
                            TKvIPVersion version);
// The name functions of the loaded library, to hand to ResolveHostName.
std::optional<TKvNameFunctions> CurrentNameFunctions();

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
