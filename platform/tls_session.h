#pragma once
// The client side of a TLS session over a connected socket, on the
// system's TLS library. The session never waits: a step that needs input
// the socket does not hold yet, or room to send, says so, and the caller
// waits as it waits for a plain socket, then repeats the step. The server's
// certificate is always verified; there is no way to skip it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/winsock.h"

namespace platform {

// What a step of a session came to.
enum class TlsStep {
  Done,           // it completed: the handshake is over, or bytes moved
  WantRead,       // it needs input not yet received: wait until readable, then repeat it
  WantWrite,      // it needs room to send: wait until writable, then repeat it
  Closed,         // the server ended the session: its close_notify, or a clean TCP close
  SocketError,    // the socket failed: WSAGetLastError holds the Windows Sockets code
  ProtocolError,  // TLS failed: FailureText says why
};

class TlsSession {
 public:
  // A session over the connected `socket` for the server `serverName`, a
  // host name or an IPv4 or IPv6 address: TLS 1.2 or newer; the name goes
  // out as the server name indication unless it is an address; the
  // certificate chain is verified against the trust store at the library's
  // default paths (SSL_CERT_FILE and SSL_CERT_DIR override them) and the
  // certificate is checked against the name, an address against its IP
  // entries. Null, with FailureText of the reason in `failure`, when the
  // library cannot set the session up.
  static std::unique_ptr<TlsSession> Client(SOCKET socket, std::string_view serverName, std::string& failure);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Takes the handshake as far as the socket allows. A certificate that
  // is not trusted ends in ProtocolError, with the verification's result
  // as FailureText.
  TlsStep Handshake();
  // Decrypts at most `length` received bytes into `into`; `received` is
  // their count when Done.
  TlsStep Read(std::uint8_t* into, std::int32_t length, std::int32_t& received);
  // Encrypts and sends at most `length` bytes; `sent` is their count when
  // Done. A step that wanted to read or write is repeated with the same
  // bytes.
  TlsStep Write(const std::uint8_t* bytes, std::int32_t length, std::int32_t& sent);
  // Whether bytes already received wait inside the session, so that a Read
  // may come without the socket being readable. False after a Read that
  // wanted more input, until the next Read that moved bytes.
  bool HoldsInput() const;
  // Sends the close_notify once, without waiting for room or an answer,
  // when the session is established and neither side has ended it.
  void Close();

  // Why the last ProtocolError came about, in the library's words.
  const std::string& FailureText() const { return failure_; }

  // The library's objects and what the socket calls met; opaque outside.
  struct TState;

 private:

  explicit TlsSession(std::unique_ptr<TState> state);
  // Turns the library's verdict on a step into a TlsStep.
  TlsStep Outcome(int result, bool handshake);

  std::unique_ptr<TState> state_;
  std::string failure_;
};

}  // namespace platform
