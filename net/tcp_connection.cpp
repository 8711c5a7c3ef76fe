#include "net/tcp_connection.h"

#include "net/kv_exception.h"
#include "rtl/scope_guard.h"

TKvTCPConnection::~TKvTCPConnection() {
  if (ioHandler_ != nullptr) ioHandler_->CloseIO();
}

bool TKvTCPConnection::IsConnected() { return ioHandler_ != nullptr && ioHandler_->Connected(); }

void TKvTCPConnection::CheckPeerClosed(TOnClosed onClosed) {
  if (ioHandler_ == nullptr) {
    if (onClosed == TOnClosed::Fail) throw EKvException("Not Connected");
    return;
  }
  ioHandler_->CheckPeerClosed(onClosed, TPendingInput::Counts);
}

void TKvTCPConnection::CloseConnection() {
  // The socket closes also when the poll fails; that failure passes on
  // afterwards.
  const TScopeGuard close([this] {
    if (ioHandler_ == nullptr || !ioHandler_->IsOpen()) return;
    NotifyStatus(TKvStatus::hsDisconnecting);
    ioHandler_->CloseIO();
    AfterClose();
    NotifyStatus(TKvStatus::hsDisconnected);
  });
  // Saying goodbye to the peer would come here; this connection sends
  // nothing before closing.
  IsConnected();
}

void TKvTCPConnection::AfterClose() {
  if (OnDisconnected) OnDisconnected(this);
}

void TKvTCPConnection::AdoptIOHandler(std::unique_ptr<TKvIOHandler> handler) {
  ioHandler_ = std::move(handler);
  ioHandler_->WorkRecipient = this;
}

void TKvTCPConnection::ReleaseIOHandler() { ioHandler_.reset(); }
