#pragma once
// The user's proxy, as Linux programs take it from the environment:
// `http_proxy` names it for http addresses, `https_proxy` (or
// `HTTPS_PROXY`) for https addresses, and `no_proxy` (or `NO_PROXY`) lists
// the hosts that are reached without it. The upper-case `HTTP_PROXY` is not
// read: a web server's gateway programs get it from a request's "Proxy:"
// line. The proxy itself is always spoken to in the clear.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TKvHTTP;

struct TProxyAddress {
  std::string Host;
  std::uint16_t Port = 0;
  std::string Username;  // percent-decoded; empty without user information
  std::string Password;  // percent-decoded
};

// The port of a proxy address that names none.
inline constexpr std::uint16_t kDefaultProxyPort = 1080;

// Reads `http://[user[:password]@]host[:port][/]` (the scheme may be left
// out, and written in any letter case). Empty when the text is empty or
// cannot be read as a whole: another scheme, no host, a port that is no
// number from 1 to 65535, a path, a bad percent escape, a bracketed IPv6
// host. A proxy is never taken half read.
std::optional<TProxyAddress> ReadProxyAddress(std::string_view text);

// Whether `host` is listed in `noProxy`: comma-separated host names or
// addresses, domains with or without a leading "." that cover every host
// name below them, or "*" for every host. Letter case does not count.
bool ExemptFromProxy(std::string_view host, std::string_view noProxy);

// Sets `client`'s proxy for downloads from `address` from the
// environment, or none: without a proxy for the address's scheme, with one
// that cannot be read, or when the address's host is exempt.
void ConfigureProxy(TKvHTTP& client, const std::string& address);
