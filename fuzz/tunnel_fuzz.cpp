// The download client's reading of a proxy's answer to its tunnel request:
// the input is all the proxy sends, played over a real connection on
// 127.0.0.1 to a client configured as the program configures it, with the
// proxy in its settings and an https address. Whatever the proxy answers,
// the download must fail: no answer can stand in for the server's proven
// TLS handshake. A failure is the normal outcome.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "app/download_client.h"
#include "fuzz/answering_server.h"
#include "fuzz/fuzz_input.h"
#include "http/custom_http.h"
#include "rtl/memory_stream.h"

namespace {

// The proxy never leaves the client waiting; a wait that outlasts this
// would be a fault of its own, and must not hold up the run.
constexpr std::int32_t kStallLimit = 50;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  const std::string_view input = InputText(data, size);
  static TAnsweringServer proxy;

  TKvHTTP client;
  ConfigureDownloadClient(client);
  client.StallLimit = kStallLimit;
  client.ProxyParams.ProxyServer = "127.0.0.1";
  client.ProxyParams.ProxyPort = proxy.Port();
  client.OnConnected = [&](TKvComponent*) { proxy.Serve(input); };
  TMemoryStream content;
  bool downloaded = false;
  try {
    client.Download("https://localhost/Downloads/Plexaro35.exe", content);
    downloaded = true;
  } catch (const std::exception&) {
  }
  if (downloaded) Fail("a download through a tunnel succeeded without the server's handshake");
  proxy.CloseAll();
  return 0;
}
