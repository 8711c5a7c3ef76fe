#pragma once
// A listener on 127.0.0.1 that answers each connection of the client under
// test with the fuzz input, then shuts its sending side, so that no read of
// the client waits for more.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

// Longer inputs are not tried: the line limit lies well within this.
inline constexpr std::size_t kLargestInput = 64 * 1024;
// How long the client's connection may take to reach the listener.
inline constexpr int kAcceptLimit = 1000;

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

// A listener on 127.0.0.1 that answers each connection with the input.
class TAnsweringServer {
 public:
  TAnsweringServer() {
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
