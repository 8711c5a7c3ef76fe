// The floor for a download benchmark: one GET over a plain socket, the
// body received 32 KiB at a time into a growing buffer until the server
// closes.
//
//   http_floor http://127.0.0.1:PORT/PATH

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Receives 32 KiB at a time into a growing buffer until the peer closes,
// with nothing else done per block; returns the count received, the buffer
// freed.
std::size_t ReceiveUntilClose(int descriptor) {
  std::size_t capacity = 1 << 16;
  std::size_t used = 0;
  auto* buffer = static_cast<char*>(std::malloc(capacity));
  while (true) {
    if (capacity - used < 32768) {
      capacity *= 2;
      buffer = static_cast<char*>(std::realloc(buffer, capacity));
    }
    const ssize_t count = recv(descriptor, buffer + used, 32768, 0);
    if (count <= 0) break;
    used += static_cast<std::size_t>(count);
  }
  std::free(buffer);
  return used;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string url = argc == 2 ? argv[1] : "";
  const std::string prefix = "http://127.0.0.1:";
  if (url.rfind(prefix, 0) != 0) {
    std::fprintf(stderr, "usage: http_floor http://127.0.0.1:PORT/PATH\n");
    return 2;
  }
  const std::size_t slash = url.find('/', prefix.size());
  const auto port =
      static_cast<std::uint16_t>(std::atoi(url.substr(prefix.size(), slash - prefix.size()).c_str()));
  const std::string request =
      "GET " + url.substr(slash) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      send(descriptor, request.data(), request.size(), 0) != static_cast<ssize_t>(request.size())) {
    std::perror("http_floor");
    return 1;
  }
  const std::size_t used = ReceiveUntilClose(descriptor);
  close(descriptor);
  return used > 0 ? 0 : 1;
}
