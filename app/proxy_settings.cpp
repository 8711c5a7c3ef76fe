/*
 * Parses a proxy address from an environment variable, tests a host against a no-proxy list, and
 * applies the result to an HTTP client. ConfigureProxy first clears the client's proxy fields and
 * picks the variable by the target's scheme. It then reads the variable with ReadProxyAddress and
 * checks the host with ExemptFromProxy. Any failure leaves the client without a proxy.
 */
#include "app/proxy_settings.h"

#include <algorithm>

#include "http/custom_http.h"
#include "http/uri.h"
#include "net/ip_address.h"
#include "platform/kernel.h"
#include "rtl/text.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A host name as a proxy may have one: no blanks, controls or characters
// that end an address's server part.
bool IsHostName(std::string_view host) {
  return !host.empty() && std::none_of(host.begin(), host.end(), [](char c) {
    return IsBlank(c) || c == '/' || c == '?' || c == '#' || c == '@' || c == '[' || c == ']' || c == '%' ||
           c == '\\' || c == '"' || c == 127;
  });
}

std::string Variable(const char* name) {
  std::string value;
  return platform::GetEnvironmentVariable(name, value) ? value : std::string();
}

}  // namespace

std::optional<TProxyAddress> ReadProxyAddress(std::string_view text) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  // Only the text before the first "://" is the scheme; it must be http in any letter case, or the
  // whole address is refused.
  if (const std::size_t scheme = text.find("://"); scheme != std::string_view::npos) {
    if (!SameText(text.substr(0, scheme), "http")) return std::nullopt;
    text.remove_prefix(scheme + 3);
  }
  // Nothing may follow the server part but a single "/".
  const std::size_t slash = text.find('/');
  // "proxy:8080/" passes with server "proxy:8080", while "proxy/x" is refused; with no slash,
  // substr keeps the whole text.
  if (slash != std::string_view::npos && slash + 1 != text.size()) return std::nullopt;
  std::string_view server = text.substr(0, slash);

  TProxyAddress proxy;
  // The last '@' ends the user information, so any earlier '@' stays in it.
  if (const std::size_t at = server.rfind('@'); at != std::string_view::npos) {
    std::string_view userInformation = server.substr(0, at);
    server.remove_prefix(at + 1);
    const std::string_view user = Fetch(userInformation, ":");
    const std::optional<std::string> username = PercentDecoded(user);
    const std::optional<std::string> password = PercentDecoded(userInformation);
    // An empty user name or a failed percent decode refuses the address rather than taking it
    // without credentials.
    if (user.empty() || !username || !password) return std::nullopt;
    proxy.Username = *username;
    proxy.Password = *password;
  }
  proxy.Port = kDefaultProxyPort;
  if (const std::size_t colon = server.find(':'); colon != std::string_view::npos) {
    const std::string_view port = server.substr(colon + 1);
    // "99999" passes the digit test and is then refused by the range check below.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), IsDigit)) return std::nullopt;
    const std::int32_t number = StrToInt(port);
    if (number < 1 || number > 65535) return std::nullopt;
    proxy.Port = static_cast<std::uint16_t>(number);
    server = server.substr(0, colon);
  }
  if (!IsHostName(server)) return std::nullopt;
  proxy.Host = std::string(server);
  return proxy;
}

bool ExemptFromProxy(std::string_view host, std::string_view noProxy) {
  // An empty host is never exempt, even under "*".
  if (host.empty()) return false;
  while (!noProxy.empty()) {
    std::string_view entry = Trim(Fetch(noProxy, ","));
    if (entry == "*") return true;
    // The leading dot is dropped, so ".example.org" and "example.org" both match the domain itself
    // and the names under it.
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (SameText(host, entry)) return true;
    // An address is no name with domains above it.
    if (!IsDottedQuad(host) && host.size() > entry.size() && EndsText(entry, host) &&
        host[host.size() - entry.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

void ConfigureProxy(TKvHTTP& client, const std::string& address) {
  TKvProxyConnectionInfo& settings = client.ProxyParams;
  settings.ProxyServer.clear();
  settings.ProxyPort = 0;
  settings.ProxyUsername.clear();
  settings.ProxyPassword.clear();
  settings.BasicAuthentication = false;
  std::string noProxy;
  // Lower-case no_proxy wins whenever it is set, even if empty; NO_PROXY is read only when
  // no_proxy is absent.
  if (!platform::GetEnvironmentVariable("no_proxy", noProxy)) noProxy = Variable("NO_PROXY");
  const TKvURI target(address);
  // The upper-case name is read for https alone: no gateway sets it from a
  // request.
  std::string proxyText;
  // Any scheme other than https reads only http_proxy.
  if (!SameText(target.Protocol, "https")) {
    proxyText = Variable("http_proxy");
  } else if (!platform::GetEnvironmentVariable("https_proxy", proxyText)) {
    proxyText = Variable("HTTPS_PROXY");
  }
  const std::optional<TProxyAddress> proxy = ReadProxyAddress(proxyText);
  // An unreadable proxy or an exempt host returns with the fields cleared above.
  if (!proxy || ExemptFromProxy(target.Host, noProxy)) return;
  settings.ProxyServer = proxy->Host;
  settings.ProxyPort = proxy->Port;
  settings.ProxyUsername = proxy->Username;
  settings.ProxyPassword = proxy->Password;
  // Basic authentication is used only when a user name was given.
  settings.BasicAuthentication = !proxy->Username.empty();
}
