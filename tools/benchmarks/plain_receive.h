#pragma once
// The floor of the benchmarks: receiving 32 KiB at a time into a growing
// buffer until the peer closes, with nothing else done per block.

#include <sys/socket.h>

#include <cstddef>
#include <cstdlib>

// Returns the count received; the buffer is freed.
inline std::size_t ReceiveUntilClose(int descriptor) {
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
