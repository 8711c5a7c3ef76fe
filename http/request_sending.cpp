// Sending a request: resolving its address, choosing the server and the
// connection, and writing the request head.

#include "http/authentication.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "net/io_handler_stack.h"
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

// The value of an authorization line: the authenticator's, or with none and
// basic authentication asked for, a basic authenticator's made from the
// credentials and kept.
std::string AuthorizationValue(std::unique_ptr<TKvAuthentication>& authenticator, bool basic,
                               const std::string& username, const std::string& password) {
  if (!authenticator && basic) {
    authenticator = std::make_unique<TKvBasicAuthentication>();
    authenticator->Username = username;
    authenticator->Password = password;
  }
  return authenticator ? authenticator->Authentication() : std::string();
}

}  // namespace

// Transports able to speak TLS derive from this; this program has none, so
// every "https" address is refused before a connection is made.
class TKvSSLIOHandlerSocketBase : public TKvIOHandlerStack {};

void TKvCustomHTTP::ResolveAddress(TKvHTTPRequest& request) {
  const TKvURI address(request.Target);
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
  std::string host;
  std::uint16_t port = 0;
  TKvConnectionKind kind = TKvConnectionKind::ckDirect;
  const bool secure = SameText(CurrentAddress.Protocol, "HTTPS");
  if (ProxyParams.ProxyServer.empty()) {
    const auto* handler = dynamic_cast<const TKvIOHandlerSocket*>(IOHandler());
    if (handler != nullptr && handler->Endpoint() != nullptr && handler->Endpoint()->HasDescriptor() &&
        handler->Endpoint()->IPVersion() != CurrentAddress.IPVersion && IsConnected()) {
      CloseConnection();
    }
    host = CurrentAddress.Host;
    port = static_cast<std::uint16_t>(StrToIntDef(Trim(CurrentAddress.Port), 80));
    // A change of server is noticed here and nowhere else.
    if ((!SameText(Host(), host) || Port() != port) && IsConnected()) CloseConnection();
    if (secure) {
      if (dynamic_cast<TKvSSLIOHandlerSocketBase*>(IOHandler()) == nullptr) throw EKvIOHandlerPropInvalid();
      kind = TKvConnectionKind::ckDirectTls;
    }
  } else {
    if ((!SameText(Host(), ProxyParams.ProxyServer) || Port() != ProxyParams.ProxyPort) && IsConnected()) {
      CloseConnection();
    }
    host = ProxyParams.ProxyServer;
    port = ProxyParams.ProxyPort;
    kind = secure ? TKvConnectionKind::ckProxyTls : TKvConnectionKind::ckProxy;
  }
  SetHost(host);
  SetPort(port);
  return kind;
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
  // A TLS request through a proxy would need a tunnel and a transport that
  // speaks TLS, and this client has neither. A plain request goes to the
  // proxy as it is, its target the whole address: HTTP/1.1 proxies take
  // such requests, while most refuse to open a tunnel to a plain port.
  if (request.ConnectionKind == TKvConnectionKind::ckProxyTls) throw EKvIOHandlerPropInvalid();
  const bool reused = EnsureConnection();
  SendRequestHead(&CurrentAddress);
  if (request.BodySource != nullptr) IOHandler()->WriteStream(*request.BodySource);
  return reused;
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

void TKvCustomHTTP::SendRequestHead(const TKvURI* address) {
  TKvHTTPRequest& request = Request();
  const std::string authorization = AuthorizationValue(request.Authenticator, request.BasicAuthentication,
                                                       request.Username, request.Password);
  const std::string proxyAuthorization =
      AuthorizationValue(ProxyParams.Authentication, ProxyParams.BasicAuthentication,
                         ProxyParams.ProxyUsername, ProxyParams.ProxyPassword);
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
