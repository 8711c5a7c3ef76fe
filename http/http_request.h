#pragma once
// The request record of a client: the header fields of every request it
// sends, and what the request loop keeps of the request under way.

#include <string>

#include "http/request_header_info.h"
#include "net/ip_version.h"

class TKvCustomHTTP;
class TStream;

// How the request reaches its server.
enum class TKvConnectionKind {
  ckDirect,     // plain, to the server
  ckDirectTls,  // TLS, to the server
  ckProxy,      // plain, through the proxy
  ckProxyTls,   // TLS, through the proxy
};

class TKvHTTPRequest : public TKvRequestHeaderInfo {
 public:
  explicit TKvHTTPRequest(TKvCustomHTTP& client) : Client(client) {}

  TKvCustomHTTP& Client;
  // The request target sent in the request line.
  std::string Target;
  std::string Method;
  // The request body, or none.
  TStream* BodySource = nullptr;
  TKvConnectionKind ConnectionKind = TKvConnectionKind::ckDirect;
  TKvIPVersion IPVersion = TKvIPVersion::Kv_IPv4;
};
