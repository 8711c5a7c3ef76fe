// The download client's reading of a response: the input is the server's
// whole answer (status line, header block, body in any of its framings,
// interim heads), played over a real connection on 127.0.0.1 to a client
// configured as the program configures it.
//
// The input goes out whole as soon as the client has connected, and the
// server's side is then shut for writing, so the client meets the server's
// close wherever the input ends and no read waits for more. Two downloads
// run, as two clicks on "Start" do: the second reuses a connection kept
// alive, and takes what the first left unread for its response, or opens a
// new one on which the input comes again while the client receives a few
// bytes at a time, so that lines and chunks arrive split. A failed download
// is a normal outcome; a body passed off as whole that is not is a fault.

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

// What the client takes per receive on its second connection.
constexpr std::int32_t kSmallReceive = 7;
// The server never leaves the client waiting; a wait that outlasts this
// would be a fault of its own, and must not hold up the run.
constexpr std::int32_t kStallLimit = 50;

// A body the caller is given is whole: with a "Content-Length" and no
// transfer coding it holds exactly that many bytes.
void CheckWhole(const TKvHTTPResponse& response, TMemoryStream& content) {
  if (response.StatusCode() == 204 || response.HeaderLines.IndexOfName("Transfer-Encoding")) return;
  if (response.ContentLengthKnown() && content.Size() != response.ContentLength()) {
    Fail("a body shorter or longer than its Content-Length was passed off as whole");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kLargestInput) return 0;
  const std::string_view input = InputText(data, size);
  static TAnsweringServer server;
  static const std::string url =
      "http://127.0.0.1:" + std::to_string(server.Port()) + "/Downloads/Plexaro35.exe";

  TKvHTTP client;
  ConfigureDownloadClient(client);
  client.StallLimit = kStallLimit;
  int connections = 0;
  client.OnConnected = [&](TKvComponent*) {
    if (connections++ > 0) client.IOHandler()->RecvBufferSize = kSmallReceive;
    server.Serve(input);
  };
  for (int click = 0; click < 2; ++click) {
    TMemoryStream content;
    try {
      client.Download(url, content);
    } catch (const std::exception&) {
      continue;
    }
    CheckWhole(client.Response(), content);
  }
  server.CloseAll();
  return 0;
}
