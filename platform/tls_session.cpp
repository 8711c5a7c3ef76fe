#include "platform/tls_session.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "platform/winsock_error.h"

namespace platform {

namespace {

// A receive asks for this much of the socket at once, so that a few records
// come with one system call.
constexpr std::size_t kReadBufferLength = 64 * 1024;

// The library's text for the oldest error of this thread's queue, or
// `fallback` when the queue is empty.
std::string LibraryError(const char* fallback) {
  const unsigned long error = ERR_peek_error();
  if (error == 0) return fallback;
  if (const char* reason = ERR_reason_error_string(error)) return reason;
  char text[256];
  ERR_error_string_n(error, text, sizeof text);
  return text;
}

bool IsAddress(const std::string& name) {
  unsigned char address[16];
  return inet_pton(AF_INET, name.c_str(), address) == 1 || inet_pton(AF_INET6, name.c_str(), address) == 1;
}

}  // namespace

struct TlsSession::TState {
  int Socket = -1;
  SSL_CTX* Context = nullptr;
  SSL* Session = nullptr;
  // What the socket said last, as the library's socket calls met it.
  bool SawEnd = false;
  int SocketError = 0;
  // A Read wanted more input than the session held.
  bool Starved = false;
  // The library failed in a way after which nothing more may be sent.
  bool Broken = false;

  ~TState() {
    SSL_free(Session);  // frees the socket's BIO as well
    SSL_CTX_free(Context);
  }
};

namespace {

// The library reaches the socket through these calls: they never wait,
// never raise SIGPIPE, and keep what they met for the session.
TlsSession::TState& StateOf(BIO* bio) { return *static_cast<TlsSession::TState*>(BIO_get_data(bio)); }

int SocketRead(BIO* bio, char* into, int length) {
  TlsSession::TState& state = StateOf(bio);
  BIO_clear_retry_flags(bio);
  ssize_t count;
  do {
    count = ::recv(state.Socket, into, static_cast<std::size_t>(length), MSG_DONTWAIT);
  } while (count < 0 && errno == EINTR);
  if (count > 0) return static_cast<int>(count);
  if (count == 0) {
    state.SawEnd = true;
    return 0;
  }
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    BIO_set_retry_read(bio);
  } else {
    state.SocketError = WinsockErrorFromErrno(errno);
  }
  return -1;
}

int SocketWrite(BIO* bio, const char* bytes, int length) {
  TlsSession::TState& state = StateOf(bio);
  BIO_clear_retry_flags(bio);
  ssize_t count;
  do {
    count = ::send(state.Socket, bytes, static_cast<std::size_t>(length), MSG_DONTWAIT | MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  if (count >= 0) return static_cast<int>(count);
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    BIO_set_retry_write(bio);
  } else {
    state.SocketError = WinsockErrorFromErrno(errno);
  }
  return -1;
}

long SocketControl(BIO*, int command, long, void*) { return command == BIO_CTRL_FLUSH ? 1 : 0; }

int SocketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

const BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "socket that never waits");
    BIO_meth_set_read(made, SocketRead);
    BIO_meth_set_write(made, SocketWrite);
    BIO_meth_set_ctrl(made, SocketControl);
    BIO_meth_set_create(made, SocketCreate);
    return made;
  }();
  return method;
}

}  // namespace

std::unique_ptr<TlsSession> TlsSession::Client(SOCKET socket, std::string_view serverName, std::string& failure) {
  ERR_clear_error();
  auto state = std::make_unique<TState>();
  state->Socket = static_cast<int>(socket);
  const std::string name(serverName);
  // A context for each session: it reads the trust store where the
  // environment says at that moment, and an updater opens few connections.
  state->Context = SSL_CTX_new(TLS_client_method());
  if (state->Context == nullptr || SSL_CTX_set_min_proto_version(state->Context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(state->Context) != 1) {
    failure = LibraryError("the TLS library could not be set up");
    return nullptr;
  }
  SSL_CTX_set_verify(state->Context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_options(state->Context, SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_set_mode(state->Context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_read_ahead(state->Context, 1);
  SSL_CTX_set_default_read_buffer_len(state->Context, kReadBufferLength);

  state->Session = SSL_new(state->Context);
  BIO* bio = state->Session != nullptr ? BIO_new(SocketMethod()) : nullptr;
  if (bio == nullptr) {
    failure = LibraryError("the TLS library could not make a session");
    return nullptr;
  }
  BIO_set_data(bio, state.get());
  SSL_set_bio(state->Session, bio, bio);
  X509_VERIFY_PARAM* check = SSL_get0_param(state->Session);
  bool named;
  if (IsAddress(name)) {
    // An address is checked against the certificate's IP entries, and is
    // no server name to indicate.
    named = X509_VERIFY_PARAM_set1_ip_asc(check, name.c_str()) == 1;
  } else {
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    named = SSL_set_tlsext_host_name(state->Session, name.c_str()) == 1 &&
            SSL_set1_host(state->Session, name.c_str()) == 1;
  }
  if (!named) {
    failure = LibraryError("the server's name cannot be checked");
    return nullptr;
  }
  SSL_set_connect_state(state->Session);
  return std::unique_ptr<TlsSession>(new TlsSession(std::move(state)));
}

TlsSession::TlsSession(std::unique_ptr<TState> state) : state_(std::move(state)) {}

TlsSession::~TlsSession() = default;

TlsStep TlsSession::Outcome(int result, bool handshake) {
  switch (SSL_get_error(state_->Session, result)) {
    case SSL_ERROR_NONE:
      return TlsStep::Done;
    case SSL_ERROR_WANT_READ:
      return TlsStep::WantRead;
    case SSL_ERROR_WANT_WRITE:
      return TlsStep::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
      return TlsStep::Closed;
    default:
      break;
  }
  state_->Broken = true;
  if (state_->SocketError != 0) {
    SetLastError(static_cast<DWORD>(state_->SocketError));
    return TlsStep::SocketError;
  }
  if (handshake) {
    const long verdict = SSL_get_verify_result(state_->Session);
    failure_ = verdict != X509_V_OK ? X509_verify_cert_error_string(verdict)
                                    : LibraryError("the handshake failed");
  } else {
    failure_ = LibraryError("the session failed");
  }
  return TlsStep::ProtocolError;
}

TlsStep TlsSession::Handshake() {
  ERR_clear_error();
  state_->SocketError = 0;
  return Outcome(SSL_do_handshake(state_->Session), true);
}

TlsStep TlsSession::Read(std::uint8_t* into, std::int32_t length, std::int32_t& received) {
  ERR_clear_error();
  state_->SocketError = 0;
  state_->SawEnd = false;
  // A TCP close that comes where a record would begin ends the session as
  // cleanly as a close_notify; one inside a record cut it short.
  const bool betweenRecords = SSL_has_pending(state_->Session) == 0;
  std::size_t count = 0;
  const int result = SSL_read_ex(state_->Session, into, static_cast<std::size_t>(length), &count);
  received = static_cast<std::int32_t>(count);
  TlsStep step = Outcome(result, false);
  if (step == TlsStep::ProtocolError && state_->SawEnd && betweenRecords) step = TlsStep::Closed;
  state_->Starved = step == TlsStep::WantRead;
  return step;
}

TlsStep TlsSession::Write(const std::uint8_t* bytes, std::int32_t length, std::int32_t& sent) {
  ERR_clear_error();
  state_->SocketError = 0;
  std::size_t count = 0;
  const int result = SSL_write_ex(state_->Session, bytes, static_cast<std::size_t>(length), &count);
  sent = static_cast<std::int32_t>(count);
  return Outcome(result, false);
}

bool TlsSession::HoldsInput() const { return !state_->Starved && SSL_has_pending(state_->Session) == 1; }

void TlsSession::Close() {
  if (state_->Broken || SSL_is_init_finished(state_->Session) == 0 || SSL_get_shutdown(state_->Session) != 0) {
    return;
  }
  ERR_clear_error();
  SSL_shutdown(state_->Session);
  ERR_clear_error();
}

}  // namespace platform
