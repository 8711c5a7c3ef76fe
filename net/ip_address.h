#pragma once
// IP addresses as text and as socket addresses.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/ip_version.h"
#include "platform/winsock.h"

// Four dot-separated parts, each (trimmed) a decimal number from 0 to 255,
// and nothing after the fourth.
bool IsDottedQuad(std::string_view text);

// The four bytes of a dotted address: each part trimmed and converted, its
// low 8 bits taken. A part that is no number fails with EConvertError.
std::array<std::uint8_t, 4> ParseDottedQuad(std::string_view text);

std::string FormatDottedQuad(const std::uint8_t* bytes);

// The 16 bytes of an IPv6 literal (with "::" and a trailing dotted part
// allowed); empty when the text is none.
std::optional<std::array<std::uint8_t, 16>> ParseIPv6(std::string_view text);

// Eight groups of upper-case hexadecimal digits without leading zeros,
// joined by ":" and not shortened.
std::string FormatIPv6(const std::uint8_t* bytes);

// The address family of `version`: AF_INET or AF_INET6.
int AddressFamilyOf(TKvIPVersion version);

// A zero-filled socket address of the family of `version`; an empty address
// text is the family's any-address.
struct TKvSocketAddress {
  platform::sockaddr_in6_ws Storage{};
  int Length = 0;

  const platform::sockaddr_ws* Address() const {
    return reinterpret_cast<const platform::sockaddr_ws*>(&Storage);
  }
};
TKvSocketAddress MakeSocketAddress(const std::string& ip, std::uint16_t port, TKvIPVersion version);

// Reads an address the platform returned; EKvIPVersionUnsupported for a
// family other than IPv4 and IPv6.
void ReadSocketAddress(const platform::sockaddr_in6_ws& storage, std::string& ip, std::uint16_t& port,
                       TKvIPVersion& version);
