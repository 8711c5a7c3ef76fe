#pragma once
// The transport's default I/O object: a socket connection that passes
// bytes through in the clear, or carries them in a TLS session on the
// platform's TLS library. Over TLS every read and write behaves as over a
// plain socket; the session's own waits (the handshake's, a read that must
// send, a write that must receive) are the I/O object's waits, so an
// anti-freeze slices them as it slices the others.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "net/ssl_io_handler_socket_base.h"
#include "platform/tls_session.h"

class TKvTLSIOHandler : public TKvSSLIOHandlerSocketBase {
 public:
  ~TKvTLSIOHandler() override;

  // Connects; then, unless PassThrough, starts TLS with Host.
  void OpenIO() override;
  // Sends the close_notify where the session allows it without waiting,
  // then closes the socket.
  void CloseIO() override;

  bool Secured() const override { return session_ != nullptr; }
  void StartTLS(const std::string& serverName) override;

 protected:
  std::int32_t ReceiveSome(std::uint8_t* block, std::int32_t length) override;
  std::int32_t SendSome(const std::uint8_t* bytes, std::int32_t length) override;
  // Decrypted or received bytes that the session holds count as readable.
  bool WaitReadable(std::int32_t limit) override;

 private:
  // The open session; fails with EKvConnClosedGracefully once a wait let
  // something close the connection.
  platform::TlsSession& Session();
  // What a step that wants to read is to do.
  enum class TOnWantRead {
    Wait,    // wait for input and repeat the step
    Return,  // come back with WantRead, for the caller to wait as it does for a plain socket
  };
  // Does `step` of the session, and while it wants to write (or to read,
  // as `onWantRead` says) waits as it asks and does it again; what it came
  // to at last.
  platform::TlsStep RunSessionStep(TOnWantRead onWantRead, const std::function<platform::TlsStep()>& step);
  // Waits as a step of the session asks: for input within the read time
  // limit (else "Read timed out."), or for room to send.
  void AwaitSession(platform::TlsStep step);
  // Fails for a step that ended in a failure of the socket or of TLS.
  [[noreturn]] void RaiseSessionFailure(platform::TlsStep step);

  std::unique_ptr<platform::TlsSession> session_;
  std::string serverName_;
};
