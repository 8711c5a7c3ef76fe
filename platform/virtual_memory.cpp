/*
 * Emulates the Windows calls VirtualAlloc, VirtualFree and PrefetchVirtualMemory with mmap, munmap
 * and madvise. VirtualAlloc accepts only a fresh reserve-and-commit read-write request. It rounds
 * the size up to whole pages and records the mapped length in a shared, mutex-guarded map keyed by
 * address. VirtualFree takes that entry out of the map before unmapping, so it releases only
 * blocks recorded here. Failures set the thread's last error, as on Windows.
 */
#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>

namespace platform {

namespace {

// The blocks handed out, by address, with their lengths, which the system
// needs back when a block is released. Never destroyed, so that a block
// released at program end still finds its entry.
struct TBlocks {
  std::mutex Lock;
  std::map<void*, std::size_t> Lengths;
};

TBlocks& Blocks() {
  // Created once, in a thread-safe way, on first use, and never deleted.
  static TBlocks* const blocks = new TBlocks;
  return *blocks;
}

void* Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect) {
  const DWORD commit = MEM_RESERVE | MEM_COMMIT;
  // Any other combination of arguments is rejected.
  if (address != nullptr || size == 0 || protect != PAGE_READWRITE || (allocationType & commit) != commit) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Keeps `size + page - 1` from wrapping around below.
  if (size > std::numeric_limits<std::size_t>::max() - page) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes (5000 + 4095) / 4096 * 4096 =
  // 8192.
  const std::size_t length = (size + page - 1) / page * page;
  void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  TBlocks& blocks = Blocks();
  // The lock covers only the map, not the mmap call.
  std::lock_guard guard(blocks.Lock);
  blocks.Lengths.emplace(block, length);
  return block;
}

bool VirtualFree(void* address, std::size_t size, DWORD freeType) {
  if (size != 0 || freeType != MEM_RELEASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TBlocks& blocks = Blocks();
  std::size_t length = 0;
  {
    std::lock_guard guard(blocks.Lock);
    const auto found = blocks.Lengths.find(address);
    if (found == blocks.Lengths.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return false;
    }
    // The entry is removed under the lock, so a second release of the same address fails with
    // ERROR_INVALID_ADDRESS instead of unmapping twice.
    length = found->second;
    blocks.Lengths.erase(found);
  }
  munmap(address, length);
  return true;
}

bool PrefetchVirtualMemory(void* address, std::size_t size) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds down to the page start, because madvise needs an aligned address. With 4096-byte pages,
  // 0x1234 gives 0x1000, and the length end - start still covers the partial first page.
  const auto start = reinterpret_cast<std::uintptr_t>(address) / page * page;
  const auto end = reinterpret_cast<std::uintptr_t>(address) + size;
  if (size == 0) return true;
  if (madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace platform
