#pragma once
// The socket endpoint of a connection: its descriptor, the local and peer
// addresses, and the operations on the descriptor.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "net/ip_version.h"
#include "net/socket_list.h"
#include "platform/winsock.h"

class TKvSocketHandle {
 public:
  TKvSocketHandle() = default;
  ~TKvSocketHandle();
  TKvSocketHandle(const TKvSocketHandle&) = delete;
  TKvSocketHandle& operator=(const TKvSocketHandle&) = delete;

  platform::SOCKET Descriptor() const { return descriptor_; }
  bool HasDescriptor() const { return hasDescriptor_.load(); }

  // Local address: set before binding, refreshed after bind and connect.
  std::string IP;
  std::uint16_t Port = 0;
  // Peer address: set before connecting, refreshed after connect.
  std::string RemoteIP;
  std::uint16_t RemotePort = 0;
  // Local port range tried when Port is 0 and both are non-zero.
  std::uint16_t ClientPortMin = 0;
  std::uint16_t ClientPortMax = 0;
  // Socket type read back from the descriptor (1 = stream).
  std::int32_t SocketKind = 0;

  TKvIPVersion IPVersion() const { return ipVersion_; }
  // Fails with EKvCannotSetIPVersionWhenConnected while a descriptor is held.
  void SetIPVersion(TKvIPVersion version);
  // Whether Nagle's algorithm is on (TCP_NODELAY off); setting it changes
  // the option only when it differs.
  bool UseNagle() const { return useNagle_; }
  void SetUseNagle(bool useNagle);

  // Forgets the descriptor (closing one still held), the addresses, and
  // goes back to IPv4.
  void Reset();
  // Obtains a stream socket of the endpoint's family and takes it.
  void AllocateSocket();
  void SetSocketOption(int level, int option, std::int32_t value);

  // Binds before connecting: to Port, or to the first free port of the
  // range from its highest; fails with EKvCouldNotBindSocket,
  // EKvInvalidPortRange or EKvCanNotBindPortInRange.
  void BindLocal();
  // Binds to IP and `port` and reads the local address back; false on any
  // failure.
  bool TryBindPort(std::uint16_t port);
  // Connects to RemoteIP:RemotePort, then reads both addresses back.
  void ConnectPeer();
  // Shuts the socket down both ways and keeps the descriptor: a connect in
  // progress on another thread ends. The result is ignored.
  void Shutdown();
  // Shuts the sending direction and closes the descriptor, once.
  void CloseDescriptor();

  // Whether input is readable within `limit` ms (kReadTimeLimit and
  // kNoTimeLimit: no limit).
  // Fails with EKvConnClosedGracefully when no descriptor is held.
  bool WaitReadable(std::int32_t limit);
  // Whether the socket can take more bytes to send within `limit` ms
  // (kNoTimeLimit: no limit); fails as WaitReadable does.
  bool WaitWritable(std::int32_t limit);
  std::int32_t Receive(std::uint8_t* block, std::int32_t length);
  std::int32_t Send(const std::uint8_t* bytes, std::int32_t length);

  // Serialises closing against the end of a connect on another thread.
  std::mutex CloseLock;
  TKvSocketListWindows ReadList;

 private:
  platform::SOCKET descriptor_ = platform::INVALID_SOCKET;
  std::atomic<bool> hasDescriptor_{false};
  TKvIPVersion ipVersion_ = TKvIPVersion::Kv_IPv4;
  bool useNagle_ = true;
};
