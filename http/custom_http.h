#pragma once
// The HTTP download client: a transport client that fetches an address
// with GET into a caller's stream over HTTP/1.1, keeping the connection for
// the next request to the same server when the server allows it.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "http/compressor.h"
#include "http/cookie_manager.h"
#include "http/http_request.h"
#include "http/http_response.h"
#include "http/meta_http_equiv.h"
#include "http/proxy_connection_info.h"
#include "http/response_reader.h"
#include "http/uri.h"
#include "net/tcp_client.h"

enum class TKvHTTPProtocolVersion { pv1_0, pv1_1 };

// "1.0" or "1.1".
std::string VersionText(TKvHTTPProtocolVersion version);

// Only hoInProcessAuth has an effect.
enum class TKvHTTPOption { hoInProcessAuth, hoKeepOrigProtocol, hoForceEncodeParams };
using TKvHTTPOptions = std::set<TKvHTTPOption>;

// What the request loop does after a response head.
enum class TKvNextStep {
  nsRedirect,      // start over with the new target
  nsDone,          // the request is finished
  nsAuthenticate,  // start over with the address first given
};

using TKvRedirectEvent = std::function<void(TKvComponent* Sender, std::string& dest,
                                            std::int32_t& NumRedirect, bool& Handled, std::string& VMethod)>;
using TKvHeadersAvailableEvent =
    std::function<void(TKvComponent* Sender, const TKvHeaderList& AHeaders, bool& VContinue)>;
using TKvSelectAuthorizationEvent = std::function<void(
    TKvComponent* Sender, const TKvAuthenticationClass*& AuthenticationClass, const TKvHeaderList& AuthInfo)>;
using TKvAuthorizationEvent =
    std::function<void(TKvComponent* Sender, TKvAuthentication* Authentication, bool& Handled)>;

class TKvCustomHTTP;

// The request and response records of a client, reused for every request.
class TKvHTTPProtocol {
 public:
  explicit TKvHTTPProtocol(TKvCustomHTTP& client) : Request(client), Response(client) {}

  TKvHTTPRequest Request;
  TKvHTTPResponse Response;
};

class TKvCustomHTTP : public TKvTCPClientCustom {
 public:
  TKvCustomHTTP();
  ~TKvCustomHTTP() override;

  // Configuration.
  TKvHTTPProtocolVersion ProtocolVersion = TKvHTTPProtocolVersion::pv1_1;
  TKvHTTPOptions HTTPOptions = {TKvHTTPOption::hoForceEncodeParams};
  bool HandleRedirects = false;
  std::int32_t RedirectMaximum = 15;
  std::int32_t MaxAuthRetries = 3;
  bool AllowCookies = true;
  // The largest body the client takes, in bytes; a larger one fails with
  // EKvResponseBodyTooLarge, at once where its length is announced. 0: any.
  std::int64_t MaxBodySize = 0;
  TKvProxyConnectionInfo ProxyParams;
  TKvHTTPRequest& Request() { return exchange_.Request; }
  TKvHTTPResponse& Response() { return exchange_.Response; }
  // A decoder set from outside, only watched: the client forgets it when it
  // is destroyed.
  TKvZLibCompressorBase* Compressor() const { return compressor_; }
  void SetCompressor(TKvZLibCompressorBase* compressor);
  // The cookie store. One set from outside is only watched: the client
  // forgets it when it is destroyed. One the client created is its own and
  // is freed when it is replaced or the client is destroyed.
  TKvCookieManager* CookieManager() const { return cookieManager_; }
  void SetCookieManager(TKvCookieManager* manager);
  // Whether the store in CookieManager is the client's own.
  bool OwnsCookieManager() const { return ownedCookieManager_ != nullptr; }

  TKvRedirectEvent OnRedirect;
  TKvHeadersAvailableEvent OnHeadersAvailable;
  TKvSelectAuthorizationEvent OnSelectAuthorization;
  TKvSelectAuthorizationEvent OnSelectProxyAuthorization;
  TKvAuthorizationEvent OnAuthorization;
  TKvAuthorizationEvent OnProxyAuthorization;

  // State.
  // Every request's address is merged into it, so a later address without
  // scheme or server is resolved against the earlier one.
  TKvURI CurrentAddress;
  std::int32_t RedirectsDone = 0;
  std::int32_t AuthAttempts = 0;
  std::int32_t ProxyAuthAttempts = 0;
  // The header lines found in HTML bodies, collected over the client's life.
  TKvMetaHTTPEquiv MetaHTTPEquiv;

  // Fetches `url` with GET into `content` from its present position. Fails
  // on every failure of the request, the transfer or the status; `content`
  // may then hold part of a body.
  void Download(const std::string& url, TStream& content);

  // The request loop: sends the request, reads the response, decides what
  // its status means, and starts over for a followed redirect or an
  // answered challenge. Keeps the connection when the last response allows.
  void RunRequest(const std::string& method, const std::string& url, TStream* bodySource, TStream* content,
                  const std::vector<std::int16_t>& ignored);

  // Merges the address in `request`'s Target into CurrentAddress and sets
  // the request's Target, credentials, content length and Host from it.
  void ResolveAddress(TKvHTTPRequest& request);

 protected:
  void AfterClose() override;

 private:
  // The request (request_sending.cpp).
  TKvConnectionKind SelectServer();
  // Sends the request; whether it went over a connection kept from an
  // earlier response.
  bool OpenAndSend(TKvHTTPRequest& request);
  // Reuses the open connection when the last response allows it, or opens
  // one; whether it reused one.
  bool EnsureConnection();
  // Opens a tunnel through the proxy to the server of CurrentAddress and
  // starts TLS in it, or keeps the open one that leads there; whether it
  // kept one.
  bool OpenTunnel(const TKvHTTPRequest& request);
  // Reads the proxy's answer to a tunnel request: 200, or a failure with
  // the answer's status code.
  void ReadTunnelAnswer();
  // Writes `request`'s head in one buffered write; `address` (or none)
  // chooses the cookie lines.
  void SendRequestHead(TKvHTTPRequest& request, const TKvURI* address);

  // Sends the request and reads the head of its response, sending it once
  // more on a new connection where a kept one turns out to be closed.
  void SendAndReadHead(TKvHTTPRequest& request);
  // Reads the response head, again for every interim head, and hands the
  // store the cookies of each.
  void ReadResponseHead();
  // Hands the store the cookies of the response head just read and of the
  // meta header lines, first creating the client's own store when there is
  // none and cookies are allowed. EConvertError for a "Set-Cookie2" port
  // list that holds anything but port numbers.
  void CollectCookies();

  // The decision on the status.
  TKvNextStep DecideNext(const std::vector<std::int16_t>& ignored);
  // A redirect, not followed unless the configuration or OnRedirect says so.
  TKvNextStep Redirect(const std::vector<std::int16_t>& ignored);
  // A challenge (401, or 407 from a proxy) answered where credentials allow;
  // whether the request goes again with the answer.
  bool AnswerChallenge(std::int32_t code, const std::vector<std::int16_t>& ignored);
  // Reads the refused response's body and fails with
  // EKvHTTPProtocolException, unless `code` is ignored.
  void RaiseProtocolError(std::int32_t code, const std::vector<std::int16_t>& ignored,
                          std::int32_t waitLimit);
  void SkipBody(std::int32_t waitLimit);
  // Reads a body that does not go to the caller into `target` (or drops
  // it) in place of BodyStream, which is put back afterwards, also after a
  // failure.
  void ReadBodyInto(TStream* target, std::int32_t waitLimit);
  bool AskRedirect(std::string& target, std::string& method, std::int32_t count);
  bool AskAuthorization();
  bool AskProxyAuthorization();
  // What answering a 401 and a 407 share: the authenticator of the first
  // known scheme of `challenges`, kept in `authenticator`, given the
  // credentials and the challenge when `answer` holds; whether the request
  // is repeated.
  bool AskCredentials(std::unique_ptr<TKvAuthentication>& authenticator, const TKvHeaderList& challenges,
                      const TKvSelectAuthorizationEvent& select, const TKvAuthorizationEvent& authorize,
                      bool answer, const std::string& username, const std::string& password);

  // The connection after a request.
  // Whether the connection may stay open after the last response.
  bool KeepAliveVerdict();
  // Retires an authenticator that finished its steps.
  void AfterDisconnect();

  TKvHTTPProtocol exchange_{*this};
  TKvResponseReader reader_{*this};
  TKvZLibCompressorBase* compressor_ = nullptr;
  TKvCookieManager* cookieManager_ = nullptr;
  // Set while the store in cookieManager_ is the client's own.
  std::unique_ptr<TKvCookieManager> ownedCookieManager_;
  // Where the tunnel of the open connection leads ("host:port"), when TLS
  // runs in one.
  std::string tunnel_;
};

class TKvHTTP : public TKvCustomHTTP {};
