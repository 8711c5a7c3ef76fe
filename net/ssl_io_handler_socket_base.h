#pragma once
// What the HTTP client asks of an I/O object that can speak TLS: to start a
// connection in the clear or with TLS, and to switch TLS on over an open
// connection (inside a proxy's tunnel).

#include <string>

#include "net/io_handler_stack.h"

class TKvSSLIOHandlerSocketBase : public TKvIOHandlerStack {
 public:
  // Whether the next connection passes bytes through in the clear (the
  // default), or starts TLS with Host as soon as it is connected.
  bool PassThrough() const { return passThrough_; }
  void SetPassThrough(bool passThrough) { passThrough_ = passThrough; }

  // Whether TLS carries the open connection.
  virtual bool Secured() const = 0;
  // Starts TLS on the open connection with the server `serverName`; every
  // byte after it is encrypted. Fails with EKvSSLProtocolReplyError when
  // the handshake fails or the server's certificate is not accepted,
  // before anything else is sent.
  virtual void StartTLS(const std::string& serverName) = 0;

 protected:
  bool passThrough_ = true;
};
