#pragma once
// The header fields of a response.

#include <string>

#include "http/entity_header_info.h"

class TKvResponseHeaderInfo : public TKvEntityHeaderInfo {
 public:
  // Before any response: an HTML page in ISO-8859-1.
  TKvResponseHeaderInfo();

  void FillFromHeaders() override;

  std::string AcceptRanges;
  std::string Location;
  std::string Server;
  std::string ProxyConnection;
  // One value per "Proxy-Authenticate" / "WWW-Authenticate" line.
  TKvHeaderList ProxyAuthenticate;
  TKvHeaderList WWWAuthenticate;
};
