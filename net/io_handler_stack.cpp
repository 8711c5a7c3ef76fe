#include "net/io_handler_stack.h"

#include <algorithm>
#include <memory>

#include "net/connect_thread.h"
#include "net/ip_address.h"
#include "net/socket_error.h"
#include "net/stack.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"
#include "platform/kernel.h"

TKvIOHandlerStack::~TKvIOHandlerStack() { CloseIO(); }

void TKvIOHandlerStack::OpenIO() {
  TKvIOHandler::OpenIO();
  if (!endpoint_) {
    endpoint_ = std::make_unique<TKvSocketHandle>();
  } else {
    endpoint_->Reset();
  }
  endpoint_->ClientPortMin = BoundPortMin;
  endpoint_->ClientPortMax = BoundPortMax;
  if (!Host.empty() && Port > 0) OpenSocket();
}

void TKvIOHandlerStack::CloseIO() {
  if (endpoint_) endpoint_->CloseDescriptor();
  TKvIOHandler::CloseIO();
}

void TKvIOHandlerStack::CheckPeerClosed(TOnClosed onClosed, TPendingInput pending) {
  bool closed;
  if (peerClosed_) {
    if (SourceAvailable()) {
      CloseIO();
      NotifyStatus(TKvStatus::hsDisconnected);
    }
    closed = true;
  } else {
    closed = !SourceAvailable();
  }
  if (closed && onClosed == TOnClosed::Fail && (PendingInputEmpty() || pending == TPendingInput::Ignored)) {
    throw EKvConnClosedGracefully();
  }
}

void TKvIOHandlerStack::OpenSocket() {
  if (OnBeforeBind) OnBeforeBind(this);
  endpoint_->SetIPVersion(IPVersion);
  endpoint_->AllocateSocket();
  if (OnSocketAllocated) OnSocketAllocated(this);
  if (!BoundIP.empty()) endpoint_->IP = BoundIP;
  endpoint_->Port = BoundPort;
  endpoint_->ClientPortMin = BoundPortMin;
  endpoint_->ClientPortMax = BoundPortMax;
  if (ReuseSocket == TKvReuseSocket::rsTrue) {
    endpoint_->SetSocketOption(platform::SOL_SOCKET_WS, platform::SO_REUSEADDR_WS, 1);
  }
  endpoint_->BindLocal();
  endpoint_->SetUseNagle(UseNagle);
  if (OnAfterBind) OnAfterBind(this);

  std::string address = Host;
  if (IPVersion == TKvIPVersion::Kv_IPv4 ? !IsDottedQuad(Host) : !ParseIPv6(Host)) {
    NotifyStatus(TKvStatus::hsResolving, {Host});
    address = GStack().ResolveName(Host, IPVersion);
  }
  endpoint_->RemoteIP = address;
  endpoint_->RemotePort = Port;
  endpoint_->SetIPVersion(IPVersion);
  if (OnStatus) NotifyStatus(TKvStatus::hsConnecting, {endpoint_->RemoteIP});
  if (ConnectTimeout != 0) {
    ConnectWithTimeLimit(ConnectTimeout);
  } else {
    endpoint_->ConnectPeer();
  }
}

void TKvIOHandlerStack::ConnectWithTimeLimit(std::int32_t limit) {
  if (limit == kReadTimeLimit) limit = kNoTimeLimit;
  const auto thread = std::make_unique<TKvConnectThread>(*endpoint_);
  if (limit == kNoTimeLimit) {
    while (!thread->Stopped()) platform::Sleep(125);
  } else {
    while (limit > 0 && !thread->Stopped()) {
      const std::int32_t step = std::min(limit, 125);
      platform::Sleep(static_cast<platform::DWORD>(step));
      limit -= step;
    }
  }
  if (!thread->Stopped()) {
    thread->Terminate();
    // Closing the descriptor ends the pending connect.
    CloseIO();
    thread->WaitFor();
    throw EKvConnectTimeout();
  }
  thread->WaitFor();
  if (!thread->FailureText.empty()) {
    if (thread->FailureCode != 0) throw EKvSocketError(thread->FailureCode, thread->FailureText);
    throw EKvConnectException(thread->FailureText);
  }
}

std::int32_t TKvIOHandlerStack::ReceiveSome(std::uint8_t* block, std::int32_t length) {
  return endpoint_->Receive(block, length);
}

std::int32_t TKvIOHandlerStack::SendSome(const std::uint8_t* bytes, std::int32_t length) {
  return endpoint_->Send(bytes, length);
}

bool TKvIOHandlerStack::SourceAvailable() const { return endpoint_ && endpoint_->HasDescriptor(); }

bool TKvIOHandlerStack::WaitReadable(std::int32_t limit) {
  if (!endpoint_) throw EKvConnClosedGracefully();
  return endpoint_->WaitReadable(limit);
}
