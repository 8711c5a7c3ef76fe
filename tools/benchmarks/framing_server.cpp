// A server on 127.0.0.1 that sends one body in each of HTTP's framings, for
// the download benchmark's framing rows: it prints its port, then answers
// every GET until it is stopped. "/length/N" sends N bytes with a
// Content-Length, "/chunked/N" the same bytes in chunks of 4 KiB,
// "/close/N" the same bytes until it closes.
//
//   framing_server

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr std::size_t kChunk = 4096;

bool SendAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t sent = send(descriptor, bytes, count, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes += sent;
    count -= static_cast<std::size_t>(sent);
  }
  return true;
}

// The request's path, read up to the end of its head.
std::string RequestPath(int descriptor) {
  std::string head;
  char block[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t count = recv(descriptor, block, sizeof block, 0);
    if (count <= 0) return {};
    head.append(block, static_cast<std::size_t>(count));
  }
  const std::size_t start = head.find(' ') + 1;
  return head.substr(start, head.find(' ', start) - start);
}

void Answer(int descriptor) {
  const std::string path = RequestPath(descriptor);
  const std::size_t slash = path.rfind('/');
  const std::string framing = path.substr(1, slash == std::string::npos ? 0 : slash - 1);
  const std::size_t size = std::strtoull(path.c_str() + slash + 1, nullptr, 10);
  const std::string block(1 << 20, 'x');
  std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  if (framing == "length") head += "Content-Length: " + std::to_string(size) + "\r\n";
  if (framing == "chunked") head += "Transfer-Encoding: chunked\r\n";
  head += "\r\n";
  bool open = SendAll(descriptor, head.data(), head.size());
  // A mebibyte to a send, in chunks or not, so that the server is not what
  // sets the pace; a last piece that is no whole mebibyte is one chunk.
  const auto chunked = [&](std::size_t piece) {
    std::string chunks;
    for (std::size_t done = 0; done < piece;) {
      const std::size_t chunk = piece < block.size() ? piece : kChunk;
      char sizeLine[32];
      std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", chunk);
      chunks.append(sizeLine).append(block, 0, chunk).append("\r\n");
      done += chunk;
    }
    return chunks;
  };
  const std::string fullChunks = chunked(block.size());
  for (std::size_t left = size; open && left > 0;) {
    const std::size_t piece = std::min(left, block.size());
    if (framing != "chunked") {
      open = SendAll(descriptor, block.data(), piece);
    } else if (piece == block.size()) {
      open = SendAll(descriptor, fullChunks.data(), fullChunks.size());
    } else {
      const std::string last = chunked(piece);
      open = SendAll(descriptor, last.data(), last.size());
    }
    left -= piece;
  }
  if (open && framing == "chunked") SendAll(descriptor, "0\r\n\r\n", 5);
  shutdown(descriptor, SHUT_WR);
  char rest[256];
  while (recv(descriptor, rest, sizeof rest, 0) > 0) {
  }
  close(descriptor);
}

}  // namespace

int main() {
  std::signal(SIGPIPE, SIG_IGN);
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("framing_server");
    return 1;
  }
  std::printf("%u\n", ntohs(address.sin_port));
  std::fflush(stdout);
  while (true) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    std::thread(Answer, connection).detach();
  }
}
