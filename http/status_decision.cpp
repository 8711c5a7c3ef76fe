// The decision on a response's status: the body read for the caller, a
// refusal with the body as its report, a redirect, or a challenge answered.

#include <algorithm>

#include "http/authentication.h"
#include "http/body_text.h"
#include "http/custom_http.h"
#include "http/http_exceptions.h"
#include "rtl/memory_stream.h"
#include "rtl/scope_guard.h"
#include "rtl/text.h"

// Runs once the head has been read, and the step it returns is the only outcome when nothing
// throws. A header handler that declines leaves the body unread and the connection marked to
// close, so that unread rest is never read as the next response.
TKvNextStep TKvCustomHTTP::DecideNext(const std::vector<std::int16_t>& ignored) {
  TKvHTTPRequest& request = Request();
  TKvHTTPResponse& response = Response();
  if (OnHeadersAvailable) {
    bool proceed = true;
    OnHeadersAvailable(this, response.HeaderLines, proceed);
    if (!proceed) {
      headersDeclined_ = true;
      response.KeepConnection = false;
      return TKvNextStep::nsDone;
    }
  }
  const std::int32_t code = response.StatusCode();
  const std::int32_t statusClass = code / 100;

  // A 304 is never a redirect, and a 201 may carry a Location without being one. Any other status
  // with a Location counts as a redirect, whatever its class.
  if ((statusClass == 3 && code != 304) || (!response.Location.empty() && code != 201)) {
    ++RedirectsDone;
    std::string target = response.Location;
    std::string method = request.Method;
    // The handler gets copies of the target and method. A refusal reads the whole body as the
    // error's report.
    if (!AskRedirect(target, method, RedirectsDone)) {
      RaiseProtocolError(code, ignored, -1);
      return TKvNextStep::nsDone;
    }
    TKvNextStep next = TKvNextStep::nsDone;
    // Example: with RedirectMaximum 15, the fifteenth redirect brings RedirectsDone to 15. The
    // request is then left as it is, and the new target is kept only in Location.
    if (HandleRedirects && RedirectsDone < RedirectMaximum) {
      request.Target = target;
      request.Method = method;
      request.MethodOverride.clear();
      next = TKvNextStep::nsRedirect;
    } else {
      response.Location = target;
    }
    // The redirect page is dropped after waiting up to 5000 ms for it to start, which frees the
    // connection for the next request.
    if (IsConnected()) SkipBody(5000);
    return next;
  }

  bool retry = false;
  if (statusClass != 2) {
    if (code == 401) {
      // Attempts are checked first, so AskAuthorization, which counts an attempt, runs only while
      // attempts remain.
      if (AuthAttempts >= MaxAuthRetries || !AskAuthorization()) {
        if (request.Authenticator) request.Authenticator->Reset();
        RaiseProtocolError(code, ignored, -1);
        return TKvNextStep::nsDone;
      }
      // Without in-process authentication, a 401 goes on to have its body read for the caller, as
      // a success would.
      retry = HTTPOptions.contains(TKvHTTPOption::hoInProcessAuth);
    } else if (code == 407) {
      if (ProxyAuthAttempts >= MaxAuthRetries || !AskProxyAuthorization()) {
        if (ProxyParams.Authentication) ProxyParams.Authentication->Reset();
        RaiseProtocolError(code, ignored, -1);
        return TKvNextStep::nsDone;
      }
      retry = HTTPOptions.contains(TKvHTTPOption::hoInProcessAuth);
    } else {
      // A 1xx or a 304 should have no body, so only what comes within 100 ms is taken as its
      // report.
      RaiseProtocolError(code, ignored, statusClass == 1 || code == 304 ? 100 : -1);
      return TKvNextStep::nsDone;
    }
  }

  if (retry) {
    // The challenge's body is read to its end before the request goes out again with credentials.
    SkipBody(-1);
    return TKvNextStep::nsAuthenticate;
  }
  // A HEAD response or a 204 has no body, so only bytes already at hand are dropped.
  if (SameText(request.Method, "HEAD") || SameText(request.MethodOverride, "HEAD") || code == 204) {
    SkipBody(100);
  } else {
    ReadBody(response, -1);
  }
  return TKvNextStep::nsDone;
}

// The guard puts the caller's stream back even when the read throws. Here an early close ends the
// body instead of failing it.
void TKvCustomHTTP::ReadBodyInto(TStream* target, std::int32_t waitLimit) {
  TKvHTTPResponse& response = Response();
  const TScopeGuard putBack([&response, remembered = response.BodyStream] { response.BodyStream = remembered; });
  response.BodyStream = target;
  ReadBody(response, waitLimit, TEarlyClose::EndsTheBody);
}

void TKvCustomHTTP::RaiseProtocolError(std::int32_t code, const std::vector<std::int16_t>& ignored,
                                       std::int32_t waitLimit) {
  // The caller's stream receives nothing of an error body.
  TMemoryStream errorBody;
  // The body is read before the ignored list is checked, so an ignored status still leaves the
  // connection at the end of its response.
  ReadBodyInto(&errorBody, waitLimit);
  if (std::find(ignored.begin(), ignored.end(), code) != ignored.end()) return;
  errorBody.SetPosition(0);
  throw EKvHTTPProtocolException(Response().StatusLine, code, BodyText(errorBody, Response().CharSet));
}

void TKvCustomHTTP::SkipBody(std::int32_t waitLimit) { ReadBodyInto(nullptr, waitLimit); }

bool TKvCustomHTTP::AskRedirect(std::string& target, std::string& method, std::int32_t count) {
  bool handled = HandleRedirects;
  if (OnRedirect) {
    std::int32_t numRedirect = count;
    // Only the handler's changes to the target, the method and the handled flag take effect; its
    // copy of the count is discarded.
    OnRedirect(this, target, numRedirect, handled, method);
  }
  return handled;
}

namespace {

// The first scheme of `challenges` that `AuthSchemes` knows, or none.
const TKvAuthenticationClass* SchemeOf(const TKvHeaderList& challenges) {
  for (const std::string& challenge : challenges.Lines()) {
    // The scheme name is the challenge up to its first space, so "Basic realm=x" gives "Basic".
    if (const TKvAuthenticationClass* found = AuthSchemes().Find(challenge.substr(0, challenge.find(' ')))) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

bool TKvCustomHTTP::AskAuthorization() {
  ++AuthAttempts;
  TKvHTTPRequest& request = Request();
  // Credentials are offered when an authorization handler is set or the password is not blank.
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
  // A scheme is chosen only when there is no authenticator yet, and the one created is kept even
  // when no answer follows.
  if (!authenticator) {
    const TKvAuthenticationClass* scheme = SchemeOf(challenges);
    if (select) select(this, scheme, challenges);
    if (scheme == nullptr) return false;
    authenticator = scheme->Create();
  }
  if (!answer) return false;
  authenticator->Username = username;
  authenticator->Password = password;
  authenticator->Params.Clear();
  for (const std::string& challenge : challenges.Lines()) authenticator->Params.Add(challenge);
  // The handler sees the fresh challenges and can still withdraw the answer.
  if (authorize) authorize(this, authenticator.get(), answer);
  // A scheme that has used up its steps ends the exchange.
  if (!answer || authenticator->CurrentStep() >= authenticator->Steps()) return false;
  authenticator->NextStep();
  return true;
}
