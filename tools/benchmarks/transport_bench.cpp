// Moves the same bytes from a loopback sender through the transport's
// counted read into a memory stream (work notifications on), and through a
// plain receive loop into a memory stream presized the same way (the
// floor), alternating, and prints both medians and their ratio. Both take
// the same kind of memory, handed over the same way ahead of the writes, so
// the ratio is the transport's own cost.
//
//   transport_bench [MiB] [rounds]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "net/io_handler.h"
#include "net/tcp_client.h"
#include "rtl/memory_stream.h"

namespace {

using Clock = std::chrono::steady_clock;

// The transport's receive size (RecvBufferSize), for the floor too.
constexpr std::int64_t kReceiveBlock = 32768;

// Serves `size` bytes to every connection, then closes it.
class TSender {
 public:
  explicit TSender(std::int64_t size) : size_(size) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  // The shutdown ends a waiting accept; the listener closes only once the
  // thread that uses it has ended.
  ~TSender() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::uint16_t Port() const { return port_; }

 private:
  void Serve() {
    std::vector<char> block(1 << 20, 'b');
    while (!stop_) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::int64_t left = size_;
      while (left > 0) {
        const ssize_t sent =
            send(connection, block.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, 1 << 20)),
                 MSG_NOSIGNAL);
        if (sent <= 0) break;
        left -= sent;
      }
      close(connection);
    }
  }

  std::int64_t size_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double TransportRun(std::uint16_t port, std::int64_t size) {
  const auto start = Clock::now();
  TKvTCPClient client;
  std::int64_t seen = 0;
  client.OnWork = [&](TKvComponent*, TWorkMode, std::int64_t count) { seen = count; };
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.OpenConnection();
  TMemoryStream stream;
  client.IOHandler()->ReadIntoStream(stream, size);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (stream.Size() != size || seen != size) std::fprintf(stderr, "transport run came up short\n");
  return seconds;
}

double FloorRun(std::uint16_t port, std::int64_t size) {
  const auto start = Clock::now();
  const int descriptor = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Each block is received whole into the memory the stream hands over for
  // it, as the counted read does.
  TMemoryStream stream;
  stream.Reserve(size);
  for (std::int64_t left = size; left > 0;) {
    const std::int64_t block = std::min(left, kReceiveBlock);
    char* into = stream.RoomToWrite(block).data();
    std::int64_t received = 0;
    while (received < block) {
      const ssize_t count = recv(descriptor, into + received, static_cast<std::size_t>(block - received), 0);
      if (count <= 0) break;
      received += count;
    }
    stream.CommitWrite(received);
    left -= received;
    if (received < block) break;
  }
  close(descriptor);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (stream.Position() != size) std::fprintf(stderr, "floor run came up short\n");
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t mebibytes = argc > 1 ? std::atoll(argv[1]) : 1024;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::int64_t size = mebibytes << 20;
  TSender sender(size);
  TransportRun(sender.Port(), size);  // warm-ups
  FloorRun(sender.Port(), size);
  std::vector<double> transport;
  std::vector<double> floor;
  for (int round = 0; round < rounds; ++round) {
    transport.push_back(TransportRun(sender.Port(), size));
    floor.push_back(FloorRun(sender.Port(), size));
    std::printf("round %d: transport %.3f s, floor %.3f s\n", round + 1, transport.back(), floor.back());
  }
  const double gib = static_cast<double>(size) / (1 << 30);
  const double transportRate = gib / Median(transport);
  const double floorRate = gib / Median(floor);
  std::printf("transport %.2f GiB/s (median %.3f s), floor %.2f GiB/s (median %.3f s), ratio %.2f\n",
              transportRate, Median(transport), floorRate, Median(floor), transportRate / floorRate);
  return 0;
}
