#pragma once
// A host name looked up through the socket library in two steps, so that
// the first can run on a thread of its own: Ask calls nothing but the
// library's functions that the lookup took when it was made, and keeps their
// answer in the lookup itself; Answer, on the caller's thread, turns that
// answer into the address text or the failure.

#include <optional>
#include <string>

#include "net/ip_version.h"
#include "net/winsock_api.h"
#include "platform/winsock.h"

// The socket library's functions that a lookup calls.
struct TKvLookupFunctions {
  // The name functions; none: the older gethostbyname, with the last
  // socket error of the thread that called it.
  std::optional<TKvNameFunctions> Names;
  decltype(&platform::gethostbyname) GetHostByName = nullptr;
  decltype(&platform::WSAGetLastError) WSAGetLastError = nullptr;
};

// The functions of the loaded library as they are now: its name functions
// where it has them, else gethostbyname, bound here.
TKvLookupFunctions CurrentLookupFunctions();

class TKvHostLookup {
 public:
  // A lookup of `host` for `version` through `functions`. Without name
  // functions, IPv6 fails with EKvIPv6Unavailable.
  TKvHostLookup(const std::string& host, TKvIPVersion version, const TKvLookupFunctions& functions);

  // Asks the library for the host's addresses and keeps the first; uses
  // nothing but this object and the library's functions.
  void Ask();
  // The first address found, as text; or the library's failure, raised.
  std::string Answer() const;

 private:
  TKvIPVersion version_;
  TKvLookupFunctions functions_;
  // The host, as the name functions and as gethostbyname take it.
  std::u16string wideName_;
  std::string ansiName_;
  // What Ask found: 0 and the address, or a Windows Sockets code.
  int result_ = 0;
  platform::sockaddr_in6_ws address_{};
};
