/*
 * Resolves a host name to the text of its first address. It uses the library's Unicode name
 * functions where present and gethostbyname otherwise. The functions are captured when the lookup
 * is made, so Ask can run on another thread using only the lookup's own fields; it stores either 0
 * with a raw socket address, or a socket error code. Answer then raises that code or turns the
 * stored address into text.
 */
#include "net/host_lookup.h"

#include <algorithm>
#include <cstring>

#include "net/ip_address.h"
#include "net/socket_error.h"
#include "net/transport_exceptions.h"
#include "platform/code_page.h"

TKvLookupFunctions CurrentLookupFunctions() {
  TKvLookupFunctions functions;
  if (NameFunctionsAvailable()) {
    functions.Names = NameFunctions();
  } else {
    functions.GetHostByName = Winsock.gethostbyname.Function();
    functions.WSAGetLastError = Winsock.WSAGetLastError.Function();
  }
  return functions;
}

// The host is encoded once here for whichever function Ask will call; the gethostbyname path only
// fills an IPv4 address, hence the early IPv6 refusal.
TKvHostLookup::TKvHostLookup(const std::string& host, TKvIPVersion version, const TKvLookupFunctions& functions)
    : version_(version), functions_(functions) {
  if (functions_.Names) {
    wideName_ = platform::Utf8ToUtf16(host);
  } else {
    if (version == TKvIPVersion::Kv_IPv6) throw EKvIPv6Unavailable();
    ansiName_ = platform::EncodeAscii(host);
  }
}

void TKvHostLookup::Ask() {
  if (functions_.Names) {
    platform::ADDRINFOW hints;
    hints.ai_family = AddressFamilyOf(version_);
    hints.ai_socktype = platform::SOCK_STREAM_WS;
    platform::ADDRINFOW* found = nullptr;
    // The answer is a Windows Sockets code already: the platform translates
    // its resolver's results, in one place.
    result_ = functions_.Names->GetAddrInfoW(wideName_.c_str(), nullptr, &hints, &found);
    if (result_ != 0) return;
    // A success that lists no entries is stored as WSANO_DATA, so Answer still raises.
    if (found == nullptr) {
      result_ = platform::WSANO_DATA;
      return;
    }
    // The copy is bounded by the size of the stored address, so a longer one is cut short.
    std::memcpy(&address_, found->ai_addr, std::min<std::size_t>(found->ai_addrlen, sizeof address_));
    functions_.Names->FreeAddrInfoW(found);
    return;
  }
  // The entry belongs to the calling thread, as does its last error.
  const platform::hostent_ws* entry = functions_.GetHostByName(ansiName_.c_str());
  if (entry == nullptr) {
    result_ = functions_.WSAGetLastError();
    return;
  }
  platform::sockaddr_in_ws in{};
  in.sin_family = platform::AF_INET_WS;
  // Only the first listed address is kept, as the four bytes of an IPv4 address.
  std::memcpy(in.sin_addr.bytes, entry->h_addr_list[0], sizeof in.sin_addr.bytes);
  std::memcpy(&address_, &in, sizeof in);
}

std::string TKvHostLookup::Answer() const {
  if (result_ != 0) RaiseSocketFailure(result_);
  std::string ip;
  std::uint16_t port = 0;
  TKvIPVersion found = version_;
  ReadSocketAddress(address_, ip, port, found);
  return ip;
}
