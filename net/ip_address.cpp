/*
 * Converts IP addresses between text and bytes, and between bytes and the platform's socket
 * address structures. IPv4 text is checked with IsDottedQuad before ParseDottedQuad converts it.
 * IPv6 text is split at "::" into a head and a tail, which ParseGroups turns into 16-bit groups.
 * The tail is right-aligned in eight groups, and the groups are written out high byte first.
 * MakeSocketAddress and ReadSocketAddress use these conversions to fill or read one storage
 * structure sized for IPv6, which also holds IPv4.
 */
#include "net/ip_address.h"

#include <cstring>
#include <vector>

#include "net/transport_exceptions.h"
#include "net/winsock_api.h"
#include "rtl/exception.h"
#include "rtl/text.h"

namespace {

// Parses colon-separated groups into 16-bit values; a trailing dotted
// address counts as two groups.
bool ParseGroups(std::string_view text, std::vector<std::uint16_t>& groups) {
  // An empty side of "::" (as in "::1") gives no groups and is still valid.
  if (text.empty()) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t colon = text.find(':', start);
    const std::string_view group =
        text.substr(start, colon == std::string_view::npos ? colon : colon - start);
    // A dotted part is taken only as the last group. Its surrounding or inner spaces are rejected,
    // because IsDottedQuad alone trims them.
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!IsDottedQuad(group) || Trim(group) != group || group.find(' ') != std::string_view::npos)
        return false;
      const auto bytes = ParseDottedQuad(group);
      groups.push_back(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
      groups.push_back(static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]));
      return true;
    }
    // A group has one to four hexadecimal digits, so its value fits 16 bits; an empty group, as
    // after "1:", fails.
    if (group.empty() || group.size() > 4) return false;
    const std::optional<std::int64_t> value = TryHexToInt64(group);
    if (!value) return false;
    groups.push_back(static_cast<std::uint16_t>(*value));
    if (colon == std::string_view::npos) return true;
    start = colon + 1;
  }
}

}  // namespace

bool IsDottedQuad(std::string_view text) {
  for (int i = 0; i < 4; ++i) {
    // Fetch takes the text up to the next dot and removes it. "1.2.3.4.5" leaves "5" after four
    // parts, so the final emptiness check fails it.
    const auto value = TryStrToInt(Trim(Fetch(text, ".")));
    if (!value || *value < 0 || *value > 255) return false;
  }
  return text.empty();
}

std::array<std::uint8_t, 4> ParseDottedQuad(std::string_view text) {
  std::array<std::uint8_t, 4> bytes{};
  for (int i = 0; i < 3; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(StrToInt(Trim(Fetch(text, "."))));
  bytes[3] = static_cast<std::uint8_t>(StrToInt(Trim(text)));
  return bytes;
}

std::string FormatDottedQuad(const std::uint8_t* bytes) {
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

std::optional<std::array<std::uint8_t, 16>> ParseIPv6(std::string_view text) {
  std::vector<std::uint16_t> head;
  std::vector<std::uint16_t> tail;
  const std::size_t gap = text.find("::");
  if (gap != std::string_view::npos) {
    // A second "::" would make the size of the zero run ambiguous.
    if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    if (!ParseGroups(text.substr(0, gap), head) || !ParseGroups(text.substr(gap + 2), tail))
      return std::nullopt;
    // The "::" stands for at least one zero group, so at most seven groups may be written around
    // it.
    if (head.size() + tail.size() > 7) return std::nullopt;
  } else if (!ParseGroups(text, head) || head.size() != 8) {
    return std::nullopt;
  }
  std::array<std::uint16_t, 8> groups{};
  std::copy(head.begin(), head.end(), groups.begin());
  // The tail is right-aligned: "1::2" gives groups 1, 0, 0, 0, 0, 0, 0, 2.
  std::copy(tail.begin(), tail.end(), groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < 8; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(groups[i]);
  }
  return bytes;
}

std::string FormatIPv6(const std::uint8_t* bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 8; ++i) {
    const unsigned group = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    if (i > 0) text += ':';
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (group >> shift) & 0xF;
      // Leading zero digits are skipped, but the last digit is always written: 0x00A0 gives "A0",
      // and 0 gives "0".
      if (digit == 0 && leading && shift > 0) continue;
      leading = false;
      text += kDigits[digit];
    }
  }
  return text;
}

int AddressFamilyOf(TKvIPVersion version) {
  return version == TKvIPVersion::Kv_IPv4 ? platform::AF_INET_WS : platform::AF_INET6_WS;
}

TKvSocketAddress MakeSocketAddress(const std::string& ip, std::uint16_t port, TKvIPVersion version) {
  TKvSocketAddress address;
  if (version == TKvIPVersion::Kv_IPv4) {
    platform::sockaddr_in_ws in{};
    in.sin_family = platform::AF_INET_WS;
    in.sin_port = Winsock.htons(port);
    if (!ip.empty()) {
      const auto bytes = ParseDottedQuad(ip);
      std::memcpy(in.sin_addr.bytes, bytes.data(), 4);
    }
    // The IPv4 structure fills only the front of the larger storage; Length tells the platform how
    // much of it counts.
    std::memcpy(&address.Storage, &in, sizeof in);
    address.Length = sizeof in;
    return address;
  }
  // An IPv6 address is written in place, since the storage has the IPv6 layout.
  platform::sockaddr_in6_ws& in6 = address.Storage;
  in6.sin6_family = platform::AF_INET6_WS;
  in6.sin6_port = Winsock.htons(port);
  if (!ip.empty()) {
    const auto bytes = ParseIPv6(ip);
    if (!bytes) throw EConvertError("'" + ip + "' is not a valid IPv6 address");
    std::memcpy(in6.sin6_addr.bytes, bytes->data(), 16);
  }
  address.Length = sizeof in6;
  return address;
}

void ReadSocketAddress(const platform::sockaddr_in6_ws& storage, std::string& ip, std::uint16_t& port,
                       TKvIPVersion& version) {
  // The family field decides the layout; an IPv4 address is copied into its own structure before
  // its fields are read.
  if (storage.sin6_family == platform::AF_INET_WS) {
    platform::sockaddr_in_ws in{};
    std::memcpy(&in, &storage, sizeof in);
    ip = FormatDottedQuad(in.sin_addr.bytes);
    port = Winsock.ntohs(in.sin_port);
    version = TKvIPVersion::Kv_IPv4;
  } else if (storage.sin6_family == platform::AF_INET6_WS) {
    ip = FormatIPv6(storage.sin6_addr.bytes);
    port = Winsock.ntohs(storage.sin6_port);
    version = TKvIPVersion::Kv_IPv6;
  } else {
    throw EKvIPVersionUnsupported();
  }
}
