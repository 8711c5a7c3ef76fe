#include "http/custom_http.h"

#include "http/authentication.h"
#include "http/http_exceptions.h"
#include "net/io_handler.h"
#include "rtl/scope_guard.h"
#include "rtl/text.h"

std::string VersionText(TKvHTTPProtocolVersion version) {
  return version == TKvHTTPProtocolVersion::pv1_0 ? "1.0" : "1.1";
}

TKvCustomHTTP::TKvCustomHTTP() = default;

TKvCustomHTTP::~TKvCustomHTTP() {
  if (compressor_ != nullptr) compressor_->RemoveFreeNotification(this);
  if (cookieManager_ != nullptr && !OwnsCookieManager()) cookieManager_->RemoveFreeNotification(this);
}

void TKvCustomHTTP::SetCompressor(TKvZLibCompressorBase* compressor) {
  if (compressor_ != nullptr) compressor_->RemoveFreeNotification(this);
  compressor_ = compressor;
  if (compressor_ != nullptr)
    compressor_->AddFreeNotification(this, [this](TKvFreeNotifier*) { compressor_ = nullptr; });
}

void TKvCustomHTTP::Download(const std::string& url, TStream& content) {
  RunRequest("GET", url, nullptr, &content, {});
}

void TKvCustomHTTP::RunRequest(const std::string& method, const std::string& url, TStream* bodySource,
                               TStream* content, const std::vector<std::int16_t>& ignored) {
  RedirectsDone = 0;
  AuthAttempts = 0;
  ProxyAuthAttempts = 0;
  const auto start = static_cast<std::int32_t>(content != nullptr ? content->Position() : 0);
  TKvHTTPRequest& request = Request();
  request.Target = url;
  request.Method = method;
  request.BodySource = bodySource;
  Response().BodyStream = content;
  headersDeclined_ = false;
  // Whether a request is out and its response not yet fully read: a
  // response left unread would be taken for the next one's head.
  bool exchanging = false;
  // On leaving, normally or by a failure, the connection closes unless the
  // last response allows keep-alive. After a failure, that failure passes
  // on unchanged, whatever closing meets.
  const TScopeGuard closeUnlessKept([&] {
    if (exchanging) {
      CloseConnection();
    } else {
      CloseUnlessKeptAlive();
    }
  });
  try {
    for (bool done = false; !done;) {
      ResolveAddress(request);
      exchanging = true;
      OpenAndSend(request);
      ReadResponseHead();
      switch (DecideNext(ignored)) {
        case TKvNextStep::nsRedirect:
          // Whatever the stream received after its start belongs to the
          // response that redirected.
          if (content != nullptr) {
            content->SetPosition(start);
            content->SetSize(start);
          }
          AuthAttempts = 0;
          ProxyAuthAttempts = 0;
          break;
        case TKvNextStep::nsAuthenticate:
          request.Target = url;
          break;
        case TKvNextStep::nsDone:
          done = true;
          break;
      }
      exchanging = false;
    }
  } catch (const EKvHTTPProtocolException&) {
    // The refused response was read to its end, so the connection may serve
    // the next request.
    exchanging = false;
    throw;
  }
}

void TKvCustomHTTP::CloseUnlessKeptAlive() {
  if (headersDeclined_ || !KeepAliveVerdict()) CloseConnection();
}

bool TKvCustomHTTP::KeepAliveVerdict() {
  if (IOHandler() != nullptr && IOHandler()->IsOpen()) CheckPeerClosed(TOnClosed::ReturnNothing);
  bool verdict = IsConnected();
  if (verdict) {
    const TKvHTTPResponse& response = Response();
    const std::string_view connection = Trim(response.Connection);
    const std::string_view proxyConnection = Trim(response.ProxyConnection);
    if (ProtocolVersion == TKvHTTPProtocolVersion::pv1_0) {
      verdict = SameText(connection, "KEEP-ALIVE") || SameText(proxyConnection, "KEEP-ALIVE");
    } else {
      verdict = !SameText(connection, "CLOSE") && !SameText(proxyConnection, "CLOSE");
    }
  }
  Response().KeepConnection = verdict;
  return verdict;
}

void TKvCustomHTTP::AfterClose() {
  TKvTCPClientCustom::AfterClose();
  AfterDisconnect();
}

void TKvCustomHTTP::AfterDisconnect() {
  std::unique_ptr<TKvAuthentication>& authenticator = Request().Authenticator;
  if (authenticator && authenticator->CurrentStep() == authenticator->Steps()) authenticator.reset();
  TKvAuthentication* proxyAuthenticator = ProxyParams.Authentication.get();
  if (proxyAuthenticator != nullptr && proxyAuthenticator->CurrentStep() == proxyAuthenticator->Steps()) {
    proxyAuthenticator->Reset();
  }
}
