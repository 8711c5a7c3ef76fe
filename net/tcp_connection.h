#pragma once
// A connection: one I/O object, created at the first connect and owned by
// the connection, and the operations that test and close it.

#include <memory>

#include "net/component.h"
#include "net/io_handler_socket.h"

class TKvTCPConnection : public TKvComponent {
 public:
  TKvTCPConnection() = default;
  // Closes the I/O object and releases it.
  ~TKvTCPConnection() override;

  TKvIOHandler* IOHandler() const { return ioHandler_.get(); }
  // Whether the connection holds an I/O object it created, which it
  // releases.
  bool OwnsIOHandler() const { return ioHandler_ != nullptr; }

  TKvNotifyEvent OnDisconnected;

  // Polls the socket, then: unread bytes, or an open socket whose peer has
  // not been seen closing.
  bool IsConnected();
  // Notices a peer close. With TOnClosed::Fail, fails with
  // EKvConnClosedGracefully when nothing is pending, or with EKvException
  // "Not Connected" without an I/O object.
  void CheckPeerClosed(TOnClosed onClosed);
  // Closes the socket and ends the open state; keeps the I/O object and its
  // unread input.
  void CloseConnection();

 protected:
  // Runs after the connection closed its socket.
  virtual void AfterClose();

  void AdoptIOHandler(std::unique_ptr<TKvIOHandler> handler);
  void ReleaseIOHandler();

 private:
  std::unique_ptr<TKvIOHandler> ioHandler_;
};
