// A server on 127.0.0.1 that keeps a download waiting, for the benchmark of
// the window's waits: it prints its port, then until it is stopped either
// accepts connections and says nothing ("silent"), or never answers a
// connect at all, its queue of connections being full ("unanswered").
//
//   waiting_server silent|unanswered

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

volatile std::sig_atomic_t stopped = 0;

void Stop(int) { stopped = 1; }

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

}  // namespace

int main(int argc, char** argv) {
  const bool silent = argc == 2 && std::strcmp(argv[1], "silent") == 0;
  if (argc != 2 || (!silent && std::strcmp(argv[1], "unanswered") != 0)) {
    std::fputs("usage: waiting_server silent|unanswered\n", stderr);
    return 2;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, silent ? 16 : 0) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("waiting_server");
    return 1;
  }
  const std::uint16_t port = ntohs(address.sin_port);
  std::vector<int> held;
  if (!silent) {
    // The kernel queues a connection or two beyond a backlog of 0; later
    // connects wait for a place that never comes.
    const sockaddr_in target = Loopback(port);
    for (int i = 0; i < 4; ++i) {
      const int filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      connect(filler, reinterpret_cast<const sockaddr*>(&target), sizeof target);
      held.push_back(filler);
    }
    pollfd ready{held.front(), POLLOUT, 0};
    poll(&ready, 1, 5000);
  }
  std::printf("%u\n", port);
  std::fflush(stdout);
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  while (!stopped) {
    pollfd ready{listener, POLLIN, 0};
    if (silent && poll(&ready, 1, 100) == 1) held.push_back(accept(listener, nullptr, nullptr));
    if (!silent) pause();
  }
  for (const int descriptor : held) close(descriptor);
  close(listener);
  return 0;
}
