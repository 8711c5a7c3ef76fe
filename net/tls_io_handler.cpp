/*
 * Adds TLS on top of the stack I/O object. Without a session, reads and writes go to the base
 * class. StartTLS creates a session on the endpoint's descriptor and runs the handshake, after
 * which ReceiveSome and SendSome go through the session. Every session call runs inside
 * RunSessionStep, which repeats the call after waiting for whatever readiness the session asks
 * for. OpenIO drops any old session and starts TLS right after connecting unless passThrough_ is
 * set.
 */
#include "net/tls_io_handler.h"

#include "net/socket_error.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"
#include "rtl/scope_guard.h"

namespace {

std::string HandshakeFailure(const std::string& serverName, const std::string& why) {
  return "TLS handshake with " + serverName + " failed: " + why;
}

}  // namespace

TKvTLSIOHandler::~TKvTLSIOHandler() { CloseIO(); }

void TKvTLSIOHandler::OpenIO() {
  session_.reset();
  TKvIOHandlerStack::OpenIO();
  // Uses Host as the server name, and starts TLS only when the open produced a socket.
  if (!passThrough_ && HasSocket()) StartTLS(Host);
}

void TKvTLSIOHandler::CloseIO() {
  // Closes the session before the base closes the socket, so the session ends while the socket is
  // still open.
  if (session_ != nullptr) {
    session_->Close();
    session_.reset();
  }
  TKvIOHandlerStack::CloseIO();
}

void TKvTLSIOHandler::StartTLS(const std::string& serverName) {
  if (!HasSocket()) throw EKvClosedSocket();
  // Bytes that came in the clear before the handshake would be read as
  // the server's, which they are not.
  if (!PendingInputEmpty()) throw EKvSSLProtocolReplyError(HandshakeFailure(serverName, "bytes came before it"));
  std::string failure;
  // A null result carries the reason in `failure`.
  session_ = platform::TlsSession::Client(endpoint_->Descriptor(), serverName, failure);
  if (session_ == nullptr) throw EKvSSLProtocolReplyError(HandshakeFailure(serverName, failure));
  serverName_ = serverName;
  // From here on, a later OpenIO starts TLS with Host as soon as it connects.
  passThrough_ = false;
  // A connection whose handshake failed carries no session.
  bool established = false;
  // Runs on every exit, so each failed handshake leaves session_ null.
  const TScopeGuard dropFailed([&] {
    if (!established) session_.reset();
  });
  // The handshake waits for both reads and writes until it finishes or fails.
  const platform::TlsStep step = RunSessionStep(TOnWantRead::Wait, [this] { return Session().Handshake(); });
  switch (step) {
    case platform::TlsStep::Done:
      established = true;
      return;
    case platform::TlsStep::Closed:
      throw EKvSSLProtocolReplyError(HandshakeFailure(serverName, "the server closed the connection"));
    case platform::TlsStep::ProtocolError:
      throw EKvSSLProtocolReplyError(HandshakeFailure(serverName, session_->FailureText()));
    default:
      // RaiseSessionFailure always ends in a throw, so no path falls out of the switch.
      RaiseSessionFailure(step);
  }
}

std::int32_t TKvTLSIOHandler::ReceiveSome(std::uint8_t* block, std::int32_t length) {
  if (session_ == nullptr) return TKvIOHandlerStack::ReceiveSome(block, length);
  std::int32_t received = 0;
  // A read that needs more input leaves the wait for it to the caller.
  const platform::TlsStep step =
      RunSessionStep(TOnWantRead::Return, [&] { return Session().Read(block, length, received); });
  switch (step) {
    case platform::TlsStep::Done:
      return received;
    case platform::TlsStep::WantRead:
      return kNoBytesYet;
    case platform::TlsStep::Closed:
      return 0;
    default:
      RaiseSessionFailure(step);
  }
}

std::int32_t TKvTLSIOHandler::SendSome(const std::uint8_t* bytes, std::int32_t length) {
  if (session_ == nullptr) return TKvIOHandlerStack::SendSome(bytes, length);
  std::int32_t sent = 0;
  const platform::TlsStep step =
      RunSessionStep(TOnWantRead::Wait, [&] { return Session().Write(bytes, length, sent); });
  switch (step) {
    case platform::TlsStep::Done:
      return sent;
    case platform::TlsStep::Closed:
      return 0;
    default:
      RaiseSessionFailure(step);
  }
}

bool TKvTLSIOHandler::WaitReadable(std::int32_t limit) {
  // The session may already hold input the socket no longer shows, so the wait reports readable
  // without asking select.
  if (session_ != nullptr && session_->HoldsInput()) return true;
  return TKvIOHandlerStack::WaitReadable(limit);
}

platform::TlsSession& TKvTLSIOHandler::Session() {
  if (session_ == nullptr) throw EKvConnClosedGracefully();
  return *session_;
}

platform::TlsStep TKvTLSIOHandler::RunSessionStep(TOnWantRead onWantRead,
                                                 const std::function<platform::TlsStep()>& step) {
  while (true) {
    const platform::TlsStep outcome = step();
    // WantWrite always waits. WantRead waits only when the caller asked; for example, a handshake
    // step answering WantRead waits for input and then calls Handshake again.
    const bool waits = outcome == platform::TlsStep::WantWrite ||
                       (outcome == platform::TlsStep::WantRead && onWantRead == TOnWantRead::Wait);
    if (!waits) return outcome;
    AwaitSession(outcome);
  }
}

void TKvTLSIOHandler::AwaitSession(platform::TlsStep step) {
  if (step == platform::TlsStep::WantRead) {
    // Input that does not come within the read limit ends the step with EKvReadTimeout.
    if (!Readable(ReadLimit(kReadTimeLimit))) throw EKvReadTimeout();
  } else {
    // As a plain send, a session that must send waits as long as it takes.
    Writable(kNoTimeLimit);
  }
}

void TKvTLSIOHandler::RaiseSessionFailure(platform::TlsStep step) {
  // A socket error is reported from the last Winsock error code. Any other step becomes
  // EKvSSLTransferError, named with the server set by StartTLS.
  if (step == platform::TlsStep::SocketError) RaiseSocketFailure(platform::WSAGetLastError());
  throw EKvSSLTransferError("TLS session with " + serverName_ + " failed: " + session_->FailureText());
}
