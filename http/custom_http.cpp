/*
 * Runs HTTP requests for a client. RunRequest loops: it sends the request and reads the response
 * head, then DecideNext chooses to follow a redirect, repeat the request with credentials, or
 * finish. ReadHead is handed CollectCookies, which feeds the response and meta header lines to a
 * cookie store that is either set from outside or made and owned by the client. A compressor or
 * store set from outside is watched through free notifications, so the pointer clears when it is
 * freed. Error bodies go into memory for the exception, and a scope guard decides whether the
 * connection stays open.
 */
#include "http/custom_http.h"

#include <algorithm>

#include "http/authentication.h"
#include "http/body_text.h"
#include "http/http_exceptions.h"
#include "net/io_handler.h"
#include "net/socket_error.h"
#include "net/transport_exceptions.h"
#include "platform/winsock.h"
#include "rtl/memory_stream.h"
#include "rtl/scope_guard.h"
#include "rtl/text.h"

namespace {

// A request that does the same when it arrives twice.
bool IsIdempotent(std::string_view method) {
  // PUT and DELETE count here because repeating them leaves the same result, even though they
  // change the server's state.
  for (const char* safe : {"GET", "HEAD", "OPTIONS", "TRACE", "PUT", "DELETE"}) {
    if (SameText(method, safe)) return true;
  }
  return false;
}

// The first scheme of `challenges` that `AuthSchemes` knows, or none.
const TKvAuthenticationClass* SchemeOf(const TKvHeaderList& challenges) {
  for (const std::string& challenge : challenges.Lines()) {
    // The scheme name is the text before the first space, so "Basic realm=x" gives "Basic". A
    // challenge with no space is taken whole. The first known scheme in line order wins.
    if (const TKvAuthenticationClass* found = AuthSchemes().Find(challenge.substr(0, challenge.find(' ')))) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

std::string VersionText(TKvHTTPProtocolVersion version) {
  // Any version other than pv1_0 gives "1.1".
  return version == TKvHTTPProtocolVersion::pv1_0 ? "1.0" : "1.1";
}

TKvCustomHTTP::TKvCustomHTTP() = default;

TKvCustomHTTP::~TKvCustomHTTP() {
  // Only stores set from outside were registered for notification. A store the client made in
  // CollectCookies never was, and it goes with ownedCookieManager_.
  if (compressor_ != nullptr) compressor_->RemoveFreeNotification(this);
  if (cookieManager_ != nullptr && !OwnsCookieManager()) cookieManager_->RemoveFreeNotification(this);
}

void TKvCustomHTTP::SetCompressor(TKvZLibCompressorBase* compressor) {
  if (compressor_ != nullptr) compressor_->RemoveFreeNotification(this);
  compressor_ = compressor;
  if (compressor_ != nullptr)
    compressor_->AddFreeNotification(this, [this](TKvFreeNotifier*) { compressor_ = nullptr; });
}

void TKvCustomHTTP::SetCookieManager(TKvCookieManager* manager) {
  // Setting the same manager again would register a second notification.
  if (manager == cookieManager_) return;
  // The client's own store goes only after the client has let go of it.
  const std::unique_ptr<TKvCookieManager> replaced = std::move(ownedCookieManager_);
  // An owned store had no notification registered, so only a store from outside has one to remove.
  // `replaced` frees the owned store when this function returns.
  if (!replaced && cookieManager_ != nullptr) cookieManager_->RemoveFreeNotification(this);
  cookieManager_ = manager;
  if (cookieManager_ != nullptr) {
    cookieManager_->AddFreeNotification(this, [this](TKvFreeNotifier*) { cookieManager_ = nullptr; });
  }
}

void TKvCustomHTTP::Download(const std::string& url, TStream& content) {
  RunRequest("GET", url, nullptr, &content, {});
}

void TKvCustomHTTP::RunRequest(const std::string& method, const std::string& url, TStream* bodySource,
                               TStream* content, const std::vector<std::int16_t>& ignored) {
  // These counters cover one call. Redirect and AnswerChallenge compare them with RedirectMaximum
  // and MaxAuthRetries.
  RedirectsDone = 0;
  AuthAttempts = 0;
  ProxyAuthAttempts = 0;
  // The caller's stream position on entry; a redirect cuts the stream back to it.
  const auto start = static_cast<std::int32_t>(content != nullptr ? content->Position() : 0);
  TKvHTTPRequest& request = Request();
  request.Target = url;
  request.Method = method;
  request.BodySource = bodySource;
  Response().BodyStream = content;
  // On leaving, normally or by a failure, the connection closes unless the
  // last response was read to its end and allows keep-alive: an unread
  // rest would be taken for the next response's head. A failure passes on
  // unchanged, whatever closing meets.
  const TScopeGuard closeUnlessKept([this] {
    if (reader_.Outstanding() || !KeepAliveVerdict()) CloseConnection();
  });
  for (bool done = false; !done;) {
    // Resolved again on every round, since a redirect may have changed the target.
    ResolveAddress(request);
    SendAndReadHead(request);
    switch (DecideNext(ignored)) {
      case TKvNextStep::nsRedirect:
        // Whatever the stream received after its start belongs to the
        // response that redirected.
        if (content != nullptr) {
          content->SetPosition(start);
          content->SetSize(start);
        }
        // A new target starts its own count of authentication attempts. RedirectsDone is not
        // reset, so the redirect limit spans the whole call.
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
  }
}

void TKvCustomHTTP::SendAndReadHead(TKvHTTPRequest& request) {
  // Begun before sending, so that NothingReceived speaks only of this exchange.
  reader_.BeginExchange();
  // True when an already open connection carried the request. Only then can a close by the server
  // explain the failure.
  const bool reused = OpenAndSend(request);
  // A server may close a connection it kept just as the next request goes
  // out. Where nothing of its answer came, the request is sent once more,
  // on a new connection, when sending it twice does no harm.
  const auto maySendAgain = [&] {
    return reused && reader_.NothingReceived() && request.BodySource == nullptr && IsIdempotent(request.Method) &&
           (request.MethodOverride.empty() || IsIdempotent(request.MethodOverride));
  };
  try {
    ReadResponseHead();
    return;
  } catch (const EKvConnClosedGracefully&) {
    if (!maySendAgain()) throw;
  } catch (const EKvSocketError& failure) {
    // Only a reset connection counts here; any other socket error passes on.
    if (failure.SocketErrorCode != platform::WSAECONNRESET || !maySendAgain()) throw;
  }
  // The request is sent a second time at most: a failure on this attempt passes on to the caller.
  CloseConnection();
  reader_.BeginExchange();
  OpenAndSend(request);
  ReadResponseHead();
}

void TKvCustomHTTP::ReadResponseHead() {
  reader_.ReadHead([this] { CollectCookies(); });
}

void TKvCustomHTTP::CollectCookies() {
  // With no store and AllowCookies set, the client makes its own store at the first response head.
  if (cookieManager_ == nullptr && AllowCookies) {
    ownedCookieManager_ = std::make_unique<TKvCookieManager>();
    cookieManager_ = ownedCookieManager_.get();
  }
  // The meta header lines are taken again at every response.
  if (cookieManager_ != nullptr) {
    cookieManager_->AddCookiesOf({&Response().HeaderLines, &MetaHTTPEquiv.HeaderLines}, CurrentAddress);
  }
}

TKvNextStep TKvCustomHTTP::DecideNext(const std::vector<std::int16_t>& ignored) {
  TKvHTTPRequest& request = Request();
  TKvHTTPResponse& response = Response();
  // The handler may stop before the body is read.
  if (OnHeadersAvailable) {
    bool proceed = true;
    OnHeadersAvailable(this, response.HeaderLines, proceed);
    // A declined body stays unread, and the connection closes with it.
    if (!proceed) {
      response.KeepConnection = false;
      return TKvNextStep::nsDone;
    }
  }
  const std::int32_t code = response.StatusCode();
  const std::int32_t statusClass = code / 100;
  // A 301 with a Location redirects, while a 304 does not. A 201 with a Location is not a
  // redirect, but a 200 with a Location is.
  if ((statusClass == 3 && code != 304) || (!response.Location.empty() && code != 201)) return Redirect(ignored);
  if (statusClass != 2) {
    if (code != 401 && code != 407) {
      // Responses of class 1xx and 304 carry no body, so only what is already at hand is read.
      RaiseProtocolError(code, ignored, statusClass == 1 || code == 304 ? kBodyOnlyAtHand : kReadBodyAtOnce);
      return TKvNextStep::nsDone;
    }
    // False after an error was raised, or after the code was found in `ignored`.
    if (!AnswerChallenge(code, ignored)) return TKvNextStep::nsDone;
    if (HTTPOptions.contains(TKvHTTPOption::hoInProcessAuth)) {
      SkipBody(kReadBodyAtOnce);
      return TKvNextStep::nsAuthenticate;
    }
  }
  // A success, or an answered challenge that is not repeated here, whose
  // body goes to the caller.
  if (SameText(request.Method, "HEAD") || SameText(request.MethodOverride, "HEAD") || code == 204) {
    SkipBody(kBodyOnlyAtHand);
  } else {
    reader_.ReadBody(response, kReadBodyAtOnce);
  }
  return TKvNextStep::nsDone;
}

TKvNextStep TKvCustomHTTP::Redirect(const std::vector<std::int16_t>& ignored) {
  TKvHTTPRequest& request = Request();
  TKvHTTPResponse& response = Response();
  // Counted before the handler is asked, so it sees 1 for the first redirect.
  ++RedirectsDone;
  std::string target = response.Location;
  std::string method = request.Method;
  if (!AskRedirect(target, method, RedirectsDone)) {
    RaiseProtocolError(response.StatusCode(), ignored, kReadBodyAtOnce);
    return TKvNextStep::nsDone;
  }
  TKvNextStep next = TKvNextStep::nsDone;
  // With RedirectMaximum 3, the redirects counted 1 and 2 are followed. The third leaves the
  // target, possibly changed by OnRedirect, in response.Location for the caller.
  if (HandleRedirects && RedirectsDone < RedirectMaximum) {
    request.Target = target;
    request.Method = method;
    // The method may have been changed by OnRedirect, so an earlier override no longer applies.
    request.MethodOverride.clear();
    next = TKvNextStep::nsRedirect;
  } else {
    response.Location = target;
  }
  // The redirect page is read off only while still connected, waiting no longer than
  // kRedirectPageWait.
  if (IsConnected()) SkipBody(kRedirectPageWait);
  return next;
}

bool TKvCustomHTTP::AnswerChallenge(std::int32_t code, const std::vector<std::int16_t>& ignored) {
  const bool proxy = code == 407;
  // The limit is checked before Ask* counts the attempt. With MaxAuthRetries 3, attempts 0 to 2
  // ask for credentials, and the fourth challenge raises an error.
  if (proxy ? ProxyAuthAttempts >= MaxAuthRetries || !AskProxyAuthorization()
            : AuthAttempts >= MaxAuthRetries || !AskAuthorization()) {
    if (std::unique_ptr<TKvAuthentication>& authenticator =
            proxy ? ProxyParams.Authentication : Request().Authenticator) {
      // Reset, so that a later exchange starts the scheme from its first step.
      authenticator->Reset();
    }
    RaiseProtocolError(code, ignored, kReadBodyAtOnce);
    return false;
  }
  return true;
}

void TKvCustomHTTP::ReadBodyInto(TStream* target, std::int32_t waitLimit) {
  TKvHTTPResponse& response = Response();
  // Puts the caller's stream back even if reading throws.
  const TScopeGuard putBack([&response, remembered = response.BodyStream] { response.BodyStream = remembered; });
  response.BodyStream = target;
  reader_.ReadBody(response, waitLimit, TEarlyClose::EndsTheBody);
}

void TKvCustomHTTP::RaiseProtocolError(std::int32_t code, const std::vector<std::int16_t>& ignored,
                                       std::int32_t waitLimit) {
  // The caller's stream receives nothing of an error body, and the report
  // keeps only its start: the rest stays unread, and the connection closes
  // with it.
  TMemoryStream errorBody;
  try {
    ReadBodyInto(&errorBody, waitLimit);
  } catch (const EKvResponseBodyTooLarge&) {
  }
  // For an ignored code the body has still been read, and DecideNext ends the exchange quietly.
  if (std::find(ignored.begin(), ignored.end(), code) != ignored.end()) return;
  errorBody.SetPosition(0);
  throw EKvHTTPProtocolException(Response().StatusLine, code, BodyText(errorBody, Response().CharSet));
}

void TKvCustomHTTP::SkipBody(std::int32_t waitLimit) { ReadBodyInto(nullptr, waitLimit); }

bool TKvCustomHTTP::AskRedirect(std::string& target, std::string& method, std::int32_t count) {
  bool handled = HandleRedirects;
  if (OnRedirect) {
    // A copy, so the handler cannot change RedirectsDone.
    std::int32_t numRedirect = count;
    OnRedirect(this, target, numRedirect, handled, method);
  }
  return handled;
}

bool TKvCustomHTTP::AskAuthorization() {
  ++AuthAttempts;
  TKvHTTPRequest& request = Request();
  // A server challenge is answered when OnAuthorization is set or the password is not blank. A
  // proxy challenge is answered only when a handler is set.
  return AskCredentials(request.Authenticator, Response().WWWAuthenticate, OnSelectAuthorization,
                        OnAuthorization,
                        static_cast<bool>(OnAuthorization) || !Trim(request.Password).empty(),
                        request.Username, request.Password);
}

bool TKvCustomHTTP::AskProxyAuthorization() {
  ++ProxyAuthAttempts;
  return AskCredentials(ProxyParams.Authentication, Response().ProxyAuthenticate, OnSelectProxyAuthorization,
                        OnProxyAuthorization, static_cast<bool>(OnProxyAuthorization),
                        ProxyParams.ProxyUsername, ProxyParams.ProxyPassword);
}

bool TKvCustomHTTP::AskCredentials(std::unique_ptr<TKvAuthentication>& authenticator,
                                   const TKvHeaderList& challenges, const TKvSelectAuthorizationEvent& select,
                                   const TKvAuthorizationEvent& authorize, bool answer,
                                   const std::string& username, const std::string& password) {
  // A scheme is chosen only when no authenticator exists yet. `select` is told even when no scheme
  // is known.
  if (!authenticator) {
    const TKvAuthenticationClass* scheme = SchemeOf(challenges);
    if (select) select(this, scheme, challenges);
    if (scheme == nullptr) return false;
    authenticator = scheme->Create();
  }
  // Without an answer the new authenticator is kept, but no credentials go into it.
  if (!answer) return false;
  authenticator->Username = username;
  authenticator->Password = password;
  // Every challenge line is handed over afresh each round, so stale parameters from an earlier
  // challenge do not remain.
  authenticator->Params.Clear();
  for (const std::string& challenge : challenges.Lines()) authenticator->Params.Add(challenge);
  if (authorize) authorize(this, authenticator.get(), answer);
  // A scheme that has used up its steps, or cannot answer this challenge,
  // ends the exchange.
  return answer && authenticator->NextStep();
}

bool TKvCustomHTTP::KeepAliveVerdict() {
  // Lets a close by the server show up before IsConnected is read.
  if (IOHandler() != nullptr && IOHandler()->IsOpen()) CheckPeerClosed(TOnClosed::ReturnNothing);
  bool verdict = IsConnected();
  if (verdict) {
    const TKvHTTPResponse& response = Response();
    const std::string_view connection = Trim(response.Connection);
    const std::string_view proxyConnection = Trim(response.ProxyConnection);
    // Under 1.0 the connection is kept only when a header says keep-alive; under 1.1 it is kept
    // unless a header says close.
    if (ProtocolVersion == TKvHTTPProtocolVersion::pv1_0) {
      verdict = SameText(connection, "KEEP-ALIVE") || SameText(proxyConnection, "KEEP-ALIVE");
    } else {
      verdict = !SameText(connection, "CLOSE") && !SameText(proxyConnection, "CLOSE");
    }
  }
  // Recorded on the response so callers can see the decision.
  Response().KeepConnection = verdict;
  return verdict;
}

void TKvCustomHTTP::AfterClose() {
  TKvTCPClientCustom::AfterClose();
  AfterDisconnect();
}

void TKvCustomHTTP::AfterDisconnect() {
  std::unique_ptr<TKvAuthentication>& authenticator = Request().Authenticator;
  // A server authenticator that has run all its steps is dropped, so the next challenge picks a
  // scheme anew. The proxy one is only reset and keeps its scheme.
  if (authenticator && authenticator->CurrentStep() == authenticator->Steps()) authenticator.reset();
  TKvAuthentication* proxyAuthenticator = ProxyParams.Authentication.get();
  if (proxyAuthenticator != nullptr && proxyAuthenticator->CurrentStep() == proxyAuthenticator->Steps()) {
    proxyAuthenticator->Reset();
  }
}
