#pragma once
// The proxy settings of a client.

#include <cstdint>
#include <memory>
#include <string>

#include "http/authentication.h"

struct TKvProxyConnectionInfo {
  std::string ProxyServer;
  std::uint16_t ProxyPort = 0;
  std::string ProxyUsername;
  std::string ProxyPassword;
  bool BasicAuthentication = false;
  // The authenticator of the "Proxy-Authorization" line, or none.
  std::unique_ptr<TKvAuthentication> Authentication;
};
