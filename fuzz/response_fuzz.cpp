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

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/download_client.h"
#include "fuzz/fuzz_input.h"
#include "http/custom_http.h"
#include "rtl/memory_stream.h"

namespace {

// Longer inputs are not tried: the line limit lies well within this.
constexpr std::size_t kLargestInput = 64 * 1024;
// What the client takes per receive on its second connection.
constexpr std::int32_t kSmallReceive = 7;
// The server never leaves the client waiting; a wait that outlasts this
// would be a fault of its own, and must not hold up the run.
constexpr std::int32_t kStallLimit = 50;
// How long the client's connection may take to reach the listener.
constexpr int kAcceptLimit = 1000;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "response_fuzz: %s\n", what);
  std::abort();
}

// A listener on 127.0.0.1 that answers each connection with the input.
class TLoopbackServer {
 public:
  TLoopbackServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Accepted connections inherit it: the whole input fits into it before
    // the client reads a byte, so sending it never waits for the client.
    const int sendBuffer = 4 * kLargestInput;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || setsockopt(listener_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer) != 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      Fail("cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
  }

  std::uint16_t Port() const { return port_; }

  // Takes the connection the client has just opened, sends `response` on
  // it and shuts the sending side.
  void Serve(std::string_view response) {
    pollfd ready{listener_, POLLIN, 0};
    if (poll(&ready, 1, kAcceptLimit) != 1) Fail("the client's connection did not arrive");
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) Fail("cannot accept the client's connection");
    served_.push_back(connection);
    for (std::size_t sent = 0; sent < response.size();) {
      const ssize_t count =
          send(connection, response.data() + sent, response.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count <= 0) Fail("the connection took only part of the input");
      sent += static_cast<std::size_t>(count);
    }
    shutdown(connection, SHUT_WR);
  }

  // Resets every connection of this input, served or never accepted, so
  // that none is left for the next input and no port lingers.
  void CloseAll() {
    for (int connection; (connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      served_.push_back(connection);
    }
    for (const int connection : served_) {
      const linger reset{1, 0};
      setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(connection);
    }
    served_.clear();
  }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> served_;
};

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
  static TLoopbackServer server;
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
