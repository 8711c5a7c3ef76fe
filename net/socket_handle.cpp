/*
 * Implements the connection endpoint on top of the shared stack object. AllocateSocket takes a new
 * descriptor and enters it in ReadList, BindLocal and ConnectPeer use that descriptor and read the
 * addresses back, and CloseDescriptor gives it up. descriptor_ and hasDescriptor_ change together
 * under CloseLock, so a close on one thread and the end of a connect on another do not both act on
 * the descriptor. Every operation goes through GStack(), so a stack acquire must be held while the
 * handle is used.
 */
#include "net/socket_handle.h"

#include "net/stack.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"
#include "rtl/format.h"

TKvSocketHandle::~TKvSocketHandle() { CloseDescriptor(); }

void TKvSocketHandle::SetIPVersion(TKvIPVersion version) {
  if (version == ipVersion_) return;
  // The family takes effect only when AllocateSocket creates a socket, so it cannot change under a
  // held descriptor.
  if (HasDescriptor()) throw EKvCannotSetIPVersionWhenConnected();
  ipVersion_ = version;
}

void TKvSocketHandle::SetUseNagle(bool useNagle) {
  if (useNagle == useNagle_) return;
  useNagle_ = useNagle;
  // TCP_NODELAY is the inverse of Nagle: useNagle true writes 0. Without a descriptor only the
  // field changes.
  if (HasDescriptor()) SetSocketOption(platform::IPPROTO_TCP_WS, platform::TCP_NODELAY_WS, useNagle ? 0 : 1);
}

void TKvSocketHandle::Reset() {
  CloseDescriptor();
  IP.clear();
  Port = 0;
  RemoteIP.clear();
  RemotePort = 0;
  ipVersion_ = TKvIPVersion::Kv_IPv4;
}

void TKvSocketHandle::AllocateSocket() {
  // Closing first means that reusing the handle for a new connect does not leave the old
  // descriptor open.
  CloseDescriptor();
  const platform::SOCKET descriptor = GStack().NewStreamSocket(platform::SOCK_STREAM_WS, 0, ipVersion_);
  {
    // Takes the same lock as CloseDescriptor, so a close never sees hasDescriptor_ true with a
    // stale descriptor_.
    std::lock_guard guard(CloseLock);
    descriptor_ = descriptor;
    hasDescriptor_ = true;
  }
  ReadList.Add(descriptor);
  // TCP_NODELAY is a TCP option, so the Nagle state is read back only for a stream socket.
  SocketKind = GStack().GetSocketOption(descriptor, platform::SOL_SOCKET_WS, platform::SO_TYPE_WS);
  if (SocketKind == platform::SOCK_STREAM_WS) {
    useNagle_ = GStack().GetSocketOption(descriptor, platform::IPPROTO_TCP_WS, platform::TCP_NODELAY_WS) == 0;
  }
}

void TKvSocketHandle::SetSocketOption(int level, int option, std::int32_t value) {
  GStack().SetSocketOption(descriptor_, level, option, value);
}

void TKvSocketHandle::BindLocal() {
  // Binds to Port alone when Port is set or the range is incomplete. For example, Port 0 with
  // range 0..0 binds to port 0, and TryBindPort reads back the port the platform chose.
  if (Port != 0 || ClientPortMin == 0 || ClientPortMax == 0) {
    if (!TryBindPort(Port)) throw EKvCouldNotBindSocket();
    return;
  }
  if (ClientPortMax < ClientPortMin) {
    throw EKvInvalidPortRange(Format("Invalid Port Range (%d - %d)", {ClientPortMin, ClientPortMax}));
  }
  // Tries the range from the top down: min 5000 and max 5002 try 5002, 5001, then 5000, and stop
  // at the first port that binds.
  for (int port = ClientPortMax; port >= ClientPortMin; --port) {
    if (TryBindPort(static_cast<std::uint16_t>(port))) return;
  }
  throw EKvCanNotBindPortInRange(
      Format("Can not bind in port range (%d - %d)", {ClientPortMin, ClientPortMax}));
}

bool TKvSocketHandle::TryBindPort(std::uint16_t port) {
  try {
    // Any Exception from the bind or the name read counts as a failed try, so BindLocal moves on
    // to the next port. The version is copied so that the read-back does not change ipVersion_.
    GStack().Bind(descriptor_, IP, port, ipVersion_);
    TKvIPVersion version = ipVersion_;
    GStack().GetSocketName(descriptor_, IP, Port, version);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

void TKvSocketHandle::ConnectPeer() {
  // The connect runs outside CloseLock so that Shutdown or CloseDescriptor on another thread can
  // end it. The check under the lock keeps the method from reading names of a descriptor closed
  // meanwhile.
  GStack().Connect(descriptor_, RemoteIP, RemotePort, ipVersion_);
  std::lock_guard guard(CloseLock);
  if (HasDescriptor()) {
    TKvIPVersion version = ipVersion_;
    GStack().GetSocketName(descriptor_, IP, Port, version);
    GStack().GetPeerName(descriptor_, RemoteIP, RemotePort, version);
  }
}

void TKvSocketHandle::Shutdown() {
  if (HasDescriptor()) GStack().Shutdown(descriptor_);
}

void TKvSocketHandle::CloseDescriptor() {
  // This lock-free test is only a shortcut. The exchange under the lock makes the close happen
  // once even when two threads pass this test.
  if (!HasDescriptor()) return;
  std::lock_guard guard(CloseLock);
  if (!hasDescriptor_.exchange(false)) return;
  GStack().ShutdownAndClose(descriptor_);
  ReadList.Remove(descriptor_);
  descriptor_ = platform::INVALID_SOCKET;
  SocketKind = 0;
}

bool TKvSocketHandle::WaitReadable(std::int32_t limit) {
  if (!HasDescriptor()) throw EKvConnClosedGracefully();
  // A kReadTimeLimit that reaches this point waits without a limit.
  return GStack().SelectReadable(ReadList, limit == kReadTimeLimit ? kNoTimeLimit : limit);
}

bool TKvSocketHandle::WaitWritable(std::int32_t limit) {
  if (!HasDescriptor()) throw EKvConnClosedGracefully();
  return GStack().SelectWritable(ReadList, limit);
}

std::int32_t TKvSocketHandle::Receive(std::uint8_t* block, std::int32_t length) {
  return GStack().Receive(descriptor_, block, length);
}

std::int32_t TKvSocketHandle::Send(const std::uint8_t* bytes, std::int32_t length) {
  return GStack().Send(descriptor_, bytes, length);
}
