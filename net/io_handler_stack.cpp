/*
 * Opens the connection's socket and carries its reads, writes and waits. OpenIO creates the
 * endpoint once, resets it on later opens and, when Host and Port are set, calls OpenSocket, which
 * allocates, binds, resolves and connects in that order. CloseIO closes the descriptor but keeps
 * the endpoint for the next open. A peer close seen by a receive or send only marks csPeerClosed;
 * CheckPeerClosed turns that into a real close with one hsDisconnected notification. Lookup and
 * connect run on threads of their own when an anti-freeze or a connect time limit is set.
 */
#include "net/io_handler_stack.h"

#include <memory>

#include "net/connect_thread.h"
#include "net/ip_address.h"
#include "net/resolve_thread.h"
#include "net/stack.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"
#include "rtl/scope_guard.h"

TKvIOHandlerStack::~TKvIOHandlerStack() { CloseIO(); }

void TKvIOHandlerStack::OpenIO() {
  TKvIOHandler::OpenIO();
  // Created only on the first open and reused afterwards.
  if (!endpoint_) {
    endpoint_ = std::make_unique<TKvSocketHandle>();
  } else {
    endpoint_->Reset();
  }
  endpoint_->ClientPortMin = BoundPortMin;
  endpoint_->ClientPortMax = BoundPortMax;
  // Without a host or a port, no socket is made.
  if (!Host.empty() && Port > 0) OpenSocket();
}

void TKvIOHandlerStack::CloseIO() {
  // Only the descriptor closes; the endpoint object stays for reuse by OpenIO.
  if (endpoint_) endpoint_->CloseDescriptor();
  TKvIOHandler::CloseIO();
}

void TKvIOHandlerStack::CheckPeerClosed(TOnClosed onClosed, TPendingInput pending) {
  // Only csPeerClosed is converted, so a repeated check finds csClosedByPeer and does not notify
  // again.
  if (ConnectionState() == TKvConnectionState::csPeerClosed) {
    CloseIO();
    SetConnectionState(TKvConnectionState::csClosedByPeer);
    NotifyStatus(TKvStatus::hsDisconnected);
  }
  const bool closed = ConnectionState() != TKvConnectionState::csOpen;
  // Closed covers every state but csOpen, including csNoSocket. With TPendingInput::Counts, bytes
  // received before the close can still be read; the failure comes once they are gone.
  if (closed && onClosed == TOnClosed::Fail && (PendingInputEmpty() || pending == TPendingInput::Ignored)) {
    throw EKvConnClosedGracefully();
  }
}

void TKvIOHandlerStack::OpenSocket() {
  if (OnBeforeBind) OnBeforeBind(this);
  endpoint_->SetIPVersion(IPVersion);
  endpoint_->AllocateSocket();
  SetConnectionState(TKvConnectionState::csOpen);
  if (OnSocketAllocated) OnSocketAllocated(this);
  // An empty BoundIP leaves the endpoint's own IP as it is.
  if (!BoundIP.empty()) endpoint_->IP = BoundIP;
  endpoint_->Port = BoundPort;
  endpoint_->ClientPortMin = BoundPortMin;
  endpoint_->ClientPortMax = BoundPortMax;
  // Only rsTrue sets the option; rsFalse and rsOSDependent leave the platform's default.
  if (ReuseSocket == TKvReuseSocket::rsTrue) {
    endpoint_->SetSocketOption(platform::SOL_SOCKET_WS, platform::SO_REUSEADDR_WS, 1);
  }
  endpoint_->BindLocal();
  endpoint_->SetUseNagle(UseNagle);
  if (OnAfterBind) OnAfterBind(this);

  std::string address = Host;
  if (IPVersion == TKvIPVersion::Kv_IPv4 ? !IsDottedQuad(Host) : !ParseIPv6(Host)) {
    NotifyStatus(TKvStatus::hsResolving, {Host});
    address = ResolveHost();
  }
  endpoint_->RemoteIP = address;
  endpoint_->RemotePort = Port;
  endpoint_->SetIPVersion(IPVersion);
  if (OnStatus) NotifyStatus(TKvStatus::hsConnecting, {endpoint_->RemoteIP});
  // A connect time limit wins; an anti-freeze without one still gets kAntiFreezeConnectLimit, so
  // its wait cannot last for ever; only the remaining case blocks on this thread.
  if (ConnectTimeout != 0) {
    ConnectWithTimeLimit(ConnectTimeout);
  } else if (AntiFreeze != nullptr) {
    ConnectWithTimeLimit(kAntiFreezeConnectLimit);
  } else {
    endpoint_->ConnectPeer();
  }
}

std::string TKvIOHandlerStack::ResolveHost() {
  // Without an anti-freeze the lookup blocks on this thread.
  if (AntiFreeze == nullptr) return GStack().ResolveName(Host, IPVersion);
  TKvResolveThread lookup(Host, IPVersion);
  AntiFreeze->Wait(kNoTimeLimit, [&lookup](std::int32_t slice) { return lookup.WaitFor(slice); });
  return lookup.Address();
}

void TKvIOHandlerStack::ConnectWithTimeLimit(std::int32_t limit) {
  // kReadTimeLimit counts as no limit here.
  if (limit == kReadTimeLimit) limit = kNoTimeLimit;
  TKvConnectThread connect(*endpoint_);
  // A connect that is given up or runs out of time is ended, and its thread
  // gone, before the socket closes.
  const TScopeGuard giveUp([&] {
    // The guard runs on every exit, including a thrown one; a connect that has already ended
    // leaves the socket alone.
    if (connect.WaitFor(kNoWait)) return;
    connect.GiveUp();
    CloseIO();
  });
  const bool ended =
      AntiFreeze != nullptr
          ? AntiFreeze->Wait(limit, [&connect](std::int32_t slice) { return connect.WaitFor(slice); })
          : connect.WaitFor(limit);
  // The throw unwinds through the guard, which gives the connect up and closes the socket.
  if (!ended) throw EKvConnectTimeout();
  connect.RaiseFailure();
}

std::int32_t TKvIOHandlerStack::ReceiveSome(std::uint8_t* block, std::int32_t length) {
  return endpoint_->Receive(block, length);
}

std::int32_t TKvIOHandlerStack::SendSome(const std::uint8_t* bytes, std::int32_t length) {
  return endpoint_->Send(bytes, length);
}

bool TKvIOHandlerStack::WaitReadable(std::int32_t limit) {
  // An object that was never opened has no endpoint; its waits fail as a graceful close.
  if (!endpoint_) throw EKvConnClosedGracefully();
  return endpoint_->WaitReadable(limit);
}

bool TKvIOHandlerStack::WaitWritable(std::int32_t limit) {
  if (!endpoint_) throw EKvConnClosedGracefully();
  return endpoint_->WaitWritable(limit);
}
