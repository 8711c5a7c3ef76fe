// The proxy settings of the environment. The input is the value of
// `http_proxy` on its first line and that of `no_proxy` after it; the
// exemption is asked for the download server, a loopback address and the
// proxy itself.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/proxy_settings.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [httpProxy, noProxy] = SplitInput(InputText(data, size), '\n');
  const std::optional<TProxyAddress> proxy = ReadProxyAddress(httpProxy);
  // A proxy is taken whole or not at all.
  if (proxy && (proxy->Host.empty() || proxy->Port == 0)) {
    std::fprintf(stderr, "proxy_settings_fuzz: a proxy without a host or a port was taken\n");
    std::abort();
  }
  for (const std::string_view host : {"www.korvel.dk", "127.0.0.1"}) ExemptFromProxy(host, noProxy);
  if (proxy) ExemptFromProxy(proxy->Host, noProxy);
  return 0;
}
