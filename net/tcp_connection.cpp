#include "net/tcp_connection.h"

#include <exception>

#include "net/kv_exception.h"

TKvTCPConnection::~TKvTCPConnection() {
  if (ioHandler_ != nullptr) ioHandler_->CloseIO();
}

bool TKvTCPConnection::IsConnected() { return ioHandler_ != nullptr && ioHandler_->Connected(); }

void TKvTCPConnection::CheckPeerClosed(bool fail) {
  if (ioHandler_ == nullptr) {
    if (fail) throw EKvException("Not Connected");
    return;
  }
  ioHandler_->CheckPeerClosed(fail, false);
}

void TKvTCPConnection::CloseConnection() {
  std::exception_ptr pollFailure;
  try {
    // Saying goodbye to the peer would come here; this connection sends
    // nothing before closing.
    IsConnected();
  } catch (...) {
    pollFailure = std::current_exception();
  }
  if (ioHandler_ != nullptr && ioHandler_->IsOpen()) {
    NotifyStatus(TKvStatus::hsDisconnecting);
    ioHandler_->CloseIO();
    AfterClose();
    NotifyStatus(TKvStatus::hsDisconnected);
  }
  if (pollFailure) std::rethrow_exception(pollFailure);
}

void TKvTCPConnection::AfterClose() {
  if (OnDisconnected) OnDisconnected(this);
}

void TKvTCPConnection::AdoptIOHandler(std::unique_ptr<TKvIOHandler> handler) {
  ownedIOHandler_ = std::move(handler);
  ioHandler_ = ownedIOHandler_.get();
  ioHandler_->WorkRecipient = this;
}

void TKvTCPConnection::ReleaseIOHandler() {
  ioHandler_ = nullptr;
  ownedIOHandler_.reset();
}
