#include "platform/virtual_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

// How much the populating thread hands over at a time: a release waits at
// most for one such step.
constexpr std::size_t kPopulateStep = std::size_t{32} << 20;

// Hands a block's memory over from a thread of its own, from its start on,
// a step at a time, ahead of the caller who fills the block: the caller
// neither waits for the whole block nor takes a fault for every page.
class TPopulator {
 public:
  TPopulator(char* block, std::size_t length)
      : thread_([this, block, length] {
          for (std::size_t offset = 0; offset < length && !stopped_; offset += kPopulateStep) {
            // A kernel that cannot populate leaves the pages to first use.
            if (madvise(block + offset, std::min(kPopulateStep, length - offset), MADV_POPULATE_WRITE) != 0) break;
          }
        }) {}
  ~TPopulator() {
    stopped_ = true;
    thread_.join();
  }
  TPopulator(const TPopulator&) = delete;
  TPopulator& operator=(const TPopulator&) = delete;

 private:
  std::atomic<bool> stopped_{false};
  std::thread thread_;
};

struct TBlock {
  std::size_t Length = 0;
  std::unique_ptr<TPopulator> Populator;
};

// The blocks handed out, by address, with their lengths, which the system
// needs back when a block is released. Never destroyed, so that a block
// released at program end still finds its entry.
struct TBlocks {
  std::mutex Lock;
  std::map<void*, TBlock> Blocks;
};

TBlocks& Blocks() {
  static TBlocks* const blocks = new TBlocks;
  return *blocks;
}

// What the system can hand over now without taking it from others.
std::size_t AvailableMemory() {
  std::ifstream information("/proc/meminfo");
  std::string name;
  std::size_t kilobytes = 0;
  while (information >> name >> kilobytes) {
    if (name == "MemAvailable:") return kilobytes * 1024;
    information.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

void* Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect) {
  const DWORD commit = MEM_RESERVE | MEM_COMMIT;
  if (address != nullptr || size == 0 || protect != PAGE_READWRITE || (allocationType & commit) != commit) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size > std::numeric_limits<std::size_t>::max() - kLargePage - page) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  const std::size_t length = (size + page - 1) / page * page;
  const bool large = (allocationType & MEM_LARGE_PAGES) != 0 && length >= kLargePage;
  // A block of large pages starts on a large page's boundary: the mapping
  // is made that much longer, and what lies outside the block goes back.
  const std::size_t mappedLength = length + (large ? kLargePage : 0);
  void* mapped = mmap(nullptr, mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto* block = static_cast<char*>(mapped);
  if (large) {
    auto* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(block) + kLargePage - 1) &
                                            ~std::uintptr_t{kLargePage - 1});
    if (aligned > block) munmap(block, static_cast<std::size_t>(aligned - block));
    char* const end = block + mappedLength;
    if (end > aligned + length) munmap(aligned + length, static_cast<std::size_t>(end - (aligned + length)));
    block = aligned;
    madvise(block, length, MADV_HUGEPAGE);
  }
  // Handing the memory over ahead of its use spares a fault for every
  // page; a block larger than what the system can spare comes page by page,
  // as the system may refuse it or take it from elsewhere by then.
  TBlock entry{length, nullptr};
  if (length <= AvailableMemory() / 4 * 3) entry.Populator = std::make_unique<TPopulator>(block, length);
  TBlocks& blocks = Blocks();
  std::lock_guard guard(blocks.Lock);
  blocks.Blocks.emplace(block, std::move(entry));
  return block;
}

bool VirtualFree(void* address, std::size_t size, DWORD freeType) {
  if (size != 0 || freeType != MEM_RELEASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  TBlocks& blocks = Blocks();
  TBlock entry;
  {
    std::lock_guard guard(blocks.Lock);
    const auto found = blocks.Blocks.find(address);
    if (found == blocks.Blocks.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return false;
    }
    entry = std::move(found->second);
    blocks.Blocks.erase(found);
  }
  entry.Populator.reset();  // stops handing over memory that goes now
  munmap(address, entry.Length);
  return true;
}

}  // namespace platform
