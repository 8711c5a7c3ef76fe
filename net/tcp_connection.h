#pragma once
// A connection: one I/O object, created at the first connect or set from
// outside, and the operations that test and close it.

#include <memory>

#include "net/component.h"
#include "net/io_handler_socket.h"

class TKvTCPConnection : public TKvComponent {
 public:
  TKvTCPConnection() = default;
  // Closes the I/O object and releases it if the connection created it.
  ~TKvTCPConnection() override;

  TKvIOHandler* IOHandler() const { return ioHandler_; }
  bool OwnsIOHandler() const { return ownedIOHandler_ != nullptr; }

  TKvNotifyEvent OnDisconnected;

  // Polls the socket, then: unread bytes, or an open socket whose peer has
  // not been seen closing.
  bool IsConnected();
  // Notices a peer close; fails with EKvConnClosedGracefully when asked and
  // nothing is pending, or with EKvException "Not Connected" without an I/O
  // object.
  void CheckPeerClosed(bool fail);
  // Closes the socket and ends the open state; keeps the I/O object and its
  // unread input.
  void CloseConnection();

 protected:
  // Runs after the connection closed its socket.
  virtual void AfterClose();

  void AdoptIOHandler(std::unique_ptr<TKvIOHandler> handler);
  void ReleaseIOHandler();

 private:
  TKvIOHandler* ioHandler_ = nullptr;
  std::unique_ptr<TKvIOHandler> ownedIOHandler_;
};
