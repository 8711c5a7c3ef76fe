// Sending a request: resolving its address, choosing the server and the
// connection, and writing the request head.

#include <algorithm>
#include <optional>

#include "http/authentication.h"
#include "http/body_text.h"
#include "http/custom_http.h"
#include "http/head_reader.h"
#include "http/http_exceptions.h"
#include "net/ssl_io_handler_socket_base.h"
#include "net/transport_exceptions.h"
#include "rtl/memory_stream.h"
#include "rtl/scope_guard.h"
#include "rtl/text.h"

namespace {

bool NeedsVersion11(std::string_view method) {
  for (const char* listed : {"TRACE", "PUT", "OPTIONS", "DELETE"}) {
    if (SameText(method, listed)) return true;
  }
  return false;
}

// Adds `word` to a comma-separated list unless the list holds it already.
void AddWord(std::string& list, std::string_view word) {
  if (list.find(word) != std::string::npos) return;
  if (!list.empty()) list += ", ";
  list += word;
}

// The value of an authorization line for `request`: the authenticator's,
// or with none and basic authentication asked for, a basic authenticator's
// made from the credentials and kept.
std::string AuthorizationValue(std::unique_ptr<TKvAuthentication>& authenticator, bool basic,
                               const std::string& username, const std::string& password,
                               const TKvHTTPRequest& request) {
  if (!authenticator && basic) {
    authenticator = std::make_unique<TKvBasicAuthentication>();
    authenticator->Username = username;
    authenticator->Password = password;
  }
  return authenticator ? authenticator->Authentication(request.Method, request.Target) : std::string();
}

// Where a proxy's tunnel leads: the address's host and port, an IPv6 host
// in brackets so that its colons are not taken for the port's.
std::string TunnelTarget(const TKvURI& address) {
  const std::string host =
      address.IPVersion == TKvIPVersion::Kv_IPv6 ? "[" + address.Host + "]" : address.Host;
  return host + ":" + address.Port;
}

// Where a connection leads, as far as a request cares: the server or the
// proxy it is made to, over which IP version (none: any), and what runs in
// it: TLS to the server itself, or a tunnel through the proxy to the
// server it names. Host names are compared without regard to letter case.
struct TConnectionPlace {
  std::string Host;
  std::uint16_t Port = 0;
  std::optional<TKvIPVersion> IPVersion;
  bool Tls = false;
  std::string Tunnel;
};

bool SamePlace(const TConnectionPlace& open, const TConnectionPlace& wanted) {
  const bool versionsAgree = !open.IPVersion || !wanted.IPVersion || *open.IPVersion == *wanted.IPVersion;
  return SameText(open.Host, wanted.Host) && open.Port == wanted.Port && versionsAgree &&
         open.Tls == wanted.Tls && open.Tunnel == wanted.Tunnel;
}

// How much of a refused address a failure quotes.
constexpr std::size_t kQuotedAddressLength = 120;

// Of a proxy's refusal to open a tunnel, a body of at most this much is kept
// for the failure.
constexpr std::int64_t kLargestRefusalBody = 64 * 1024;

}  // namespace

void TKvCustomHTTP::ResolveAddress(TKvHTTPRequest& request) {
  // A control character in an address would go on the wire as part of the
  // request head: a line end there starts a header line of its own.
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
  if (std::ranges::any_of(request.Target, control)) {
    throw EKvURIException("Control character in address " + QuotedExcerpt(request.Target, kQuotedAddressLength));
  }
  const TKvURI address(request.Target);
  // Only http and https are spoken here, whatever port an address names.
  if (!address.Protocol.empty() && !SameText(address.Protocol, "http") && !SameText(address.Protocol, "https")) {
    throw EKvUnknownProtocol();
  }
  if (!address.Username.empty()) {
    request.Username = address.Username;
    request.Password = address.Password;
  }
  CurrentAddress.Username = request.Username;
  CurrentAddress.Password = request.Password;
  CurrentAddress.Path = MergePath(CurrentAddress.Path, address.Path);
  CurrentAddress.Document = address.Document;
  CurrentAddress.Params = address.Params;
  if (!address.Host.empty()) CurrentAddress.Host = address.Host;
  if (!address.Protocol.empty()) {
    CurrentAddress.Protocol = address.Protocol;
  } else {
    CurrentAddress.Protocol = SameText(CurrentAddress.Protocol, "https") ? "https" : "http";
  }
  // The default port follows the scheme written in the address.
  if (!address.Port.empty()) {
    CurrentAddress.Port = address.Port;
  } else if (SameText(address.Protocol, "http")) {
    CurrentAddress.Port = "80";
  } else if (SameText(address.Protocol, "https")) {
    CurrentAddress.Port = "443";
  } else if (CurrentAddress.Port.empty()) {
    throw EKvUnknownProtocol();
  }
  request.Target = CurrentAddress.RequestTarget();
  if ((SameText(request.Method, "OPTIONS") || SameText(request.MethodOverride, "OPTIONS")) &&
      address.Document == "*") {
    request.Target = "*";
  }
  request.IPVersion = address.IPVersion;
  CurrentAddress.IPVersion = address.IPVersion;

  if ((NeedsVersion11(request.Method) || NeedsVersion11(request.MethodOverride)) &&
      ProtocolVersion != TKvHTTPProtocolVersion::pv1_1) {
    throw EKvException("Request method requires HTTP version 1.1");
  }
  request.SetContentLength(request.BodySource != nullptr ? request.BodySource->Size() : -1);
  const bool defaultPort = (SameText(CurrentAddress.Protocol, "http") && CurrentAddress.Port == "80") ||
                           (SameText(CurrentAddress.Protocol, "https") && CurrentAddress.Port == "443");
  request.Host = defaultPort ? CurrentAddress.Host : CurrentAddress.Host + ":" + CurrentAddress.Port;
}

TKvConnectionKind TKvCustomHTTP::SelectServer() {
  const bool secure = SameText(CurrentAddress.Protocol, "HTTPS");
  const bool proxy = !ProxyParams.ProxyServer.empty();
  // The default I/O object speaks TLS; an https address needs it before it
  // connects.
  if (secure && IOHandler() == nullptr) CreateIOHandler();
  auto* tls = dynamic_cast<TKvSSLIOHandlerSocketBase*>(IOHandler());
  if (secure && tls == nullptr) throw EKvIOHandlerPropInvalid();

  // Where the request must go, and where the open connection leads. A proxy
  // is spoken to in the clear, whatever the version of the server's
  // address, and TLS runs in a tunnel that serves only the server it leads
  // to; without a proxy, the server is spoken to in the clear or over TLS
  // as the scheme says, over its address's version.
  TConnectionPlace wanted;
  TConnectionPlace open{.Host = Host(), .Port = Port()};
  if (proxy) {
    wanted.Host = ProxyParams.ProxyServer;
    wanted.Port = ProxyParams.ProxyPort;
    wanted.Tunnel = secure ? TunnelTarget(CurrentAddress) : std::string();
    open.Tunnel = tls != nullptr && tls->Secured() ? tunnel_ : std::string();
  } else {
    wanted.Host = CurrentAddress.Host;
    wanted.Port = static_cast<std::uint16_t>(StrToIntDef(Trim(CurrentAddress.Port), 80));
    wanted.IPVersion = CurrentAddress.IPVersion;
    wanted.Tls = secure;
    const auto* handler = dynamic_cast<const TKvIOHandlerSocket*>(IOHandler());
    if (handler != nullptr && handler->Endpoint() != nullptr && handler->Endpoint()->HasDescriptor()) {
      open.IPVersion = handler->Endpoint()->IPVersion();
    }
    open.Tls = tls != nullptr && tls->Secured();
  }
  // A change of place is noticed here and nowhere else.
  if (!SamePlace(open, wanted) && IsConnected()) CloseConnection();

  if (tls != nullptr) tls->SetPassThrough(proxy || !secure);
  SetHost(wanted.Host);
  SetPort(wanted.Port);
  if (proxy) return secure ? TKvConnectionKind::ckProxyTls : TKvConnectionKind::ckProxy;
  return secure ? TKvConnectionKind::ckDirectTls : TKvConnectionKind::ckDirect;
}

bool TKvCustomHTTP::OpenAndSend(TKvHTTPRequest& request) {
  request.ConnectionKind = SelectServer();
  const bool oneZero = ProtocolVersion == TKvHTTPProtocolVersion::pv1_0;
  switch (request.ConnectionKind) {
    case TKvConnectionKind::ckDirect:
      if (oneZero && request.Connection.empty()) request.Connection = "keep-alive";
      break;
    case TKvConnectionKind::ckDirectTls:
    case TKvConnectionKind::ckProxyTls:
      request.Connection.clear();
      break;
    case TKvConnectionKind::ckProxy:
      CurrentAddress.Text = CurrentAddress.Compose({TKvURIOption::WithUserInfo, TKvURIOption::WithBookmark});
      request.Target = CurrentAddress.Compose();
      if (oneZero && request.Connection.empty()) request.ProxyConnection = "keep-alive";
      break;
  }
  if (compressor_ != nullptr && compressor_->IsReady()) {
    AddWord(request.AcceptEncoding, "deflate");
    AddWord(request.AcceptEncoding, "gzip");
  }
  AddWord(request.AcceptEncoding, "identity");
  // A TLS request through a proxy goes through a tunnel. A plain request
  // goes to the proxy as it is, its target the whole address: HTTP/1.1
  // proxies take such requests, while most refuse to open a tunnel to a
  // plain port.
  const bool reused =
      request.ConnectionKind == TKvConnectionKind::ckProxyTls ? OpenTunnel(request) : EnsureConnection();
  SendRequestHead(request, &CurrentAddress);
  if (request.BodySource != nullptr) IOHandler()->WriteStream(*request.BodySource);
  return reused;
}

bool TKvCustomHTTP::OpenTunnel(const TKvHTTPRequest& request) {
  const bool reused = EnsureConnection();
  auto& tls = dynamic_cast<TKvSSLIOHandlerSocketBase&>(*IOHandler());
  // SelectServer kept an open tunnel only if it leads to this server.
  if (tls.Secured()) return reused;
  TKvHTTPRequest connect(*this);
  connect.ConnectionKind = TKvConnectionKind::ckProxy;
  connect.Method = "CONNECT";
  connect.Target = TunnelTarget(CurrentAddress);
  connect.UserAgent = request.UserAgent;
  connect.Host = request.Host;
  connect.Pragma = "no-cache";
  connect.ProxyConnection = "keep-alive";
  SendRequestHead(connect, nullptr);
  ReadTunnelAnswer();
  tls.StartTLS(CurrentAddress.Host);
  tunnel_ = connect.Target;
  return false;
}

void TKvCustomHTTP::ReadTunnelAnswer() {
  TKvIOHandler& io = *IOHandler();
  TKvHTTPResponse answer(*this);
  TKvHeadReader heads;
  heads.ReadHeads(io, answer);
  // A tunnel whose answer the proxy cut off leads nowhere.
  if (heads.CutOff()) throw EKvConnClosedGracefully();
  if (answer.StatusCode() == 200) return;
  // A refusal: its body, when it is counted and small, is its report. The
  // connection closes with it, so that a body left unread is never taken
  // for the next answer.
  const TScopeGuard close([this] { CloseConnection(); });
  std::string body;
  if (answer.ContentLengthKnown() && answer.ContentLength() <= kLargestRefusalBody) {
    TMemoryStream stream;
    io.ReadIntoStream(stream, answer.ContentLength());
    stream.SetPosition(0);
    body = BodyText(stream, answer.CharSet);
  }
  throw EKvHTTPProtocolException(answer.StatusLine, answer.StatusCode(), body);
}

bool TKvCustomHTTP::EnsureConnection() {
  if (!KeepAliveVerdict()) CloseConnection();
  if (IOHandler() != nullptr) IOHandler()->ClearPendingInput();
  CheckPeerClosed(TOnClosed::ReturnNothing);
  if (IsConnected()) return true;
  SetIPVersion(CurrentAddress.IPVersion);
  try {
    OpenConnection();
  } catch (const EKvSSLProtocolReplyError&) {
    CloseConnection();
    throw;
  }
  return false;
}

void TKvCustomHTTP::SendRequestHead(TKvHTTPRequest& request, const TKvURI* address) {
  const std::string authorization = AuthorizationValue(request.Authenticator, request.BasicAuthentication,
                                                       request.Username, request.Password, request);
  // The proxy's credentials are for the proxy: a request inside its
  // tunnel goes to the server.
  const std::string proxyAuthorization =
      request.ConnectionKind == TKvConnectionKind::ckProxyTls
          ? std::string()
          : AuthorizationValue(ProxyParams.Authentication, ProxyParams.BasicAuthentication,
                               ProxyParams.ProxyUsername, ProxyParams.ProxyPassword, request);
  request.ComposeHeaderLines(authorization, proxyAuthorization);
  // The cookie lines come last.
  if (address != nullptr && cookieManager_ != nullptr) {
    cookieManager_->AppendCookieLines(*address, SameText(address->Protocol, "HTTPS"), request.HeaderLines);
  }

  TKvIOHandler& io = *IOHandler();
  const bool opened = !io.IsWriteBuffered();
  if (opened) io.BeginBufferedWrite(-1);
  try {
    io.WriteTextLine(request.Method + " " + request.Target + " HTTP/" + VersionText(ProtocolVersion));
    for (const std::string& line : request.HeaderLines.Lines()) {
      if (!line.empty()) io.WriteTextLine(line);
    }
    io.WriteTextLine("");
    // The whole head leaves in one send.
    if (opened) io.EndBufferedWrite();
  } catch (...) {
    if (opened) io.CancelBufferedWrite();
    throw;
  }
}
