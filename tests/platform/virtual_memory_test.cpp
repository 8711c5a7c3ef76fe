/*
 * Checks VirtualAlloc and VirtualFree for blocks reserved and committed in one call,
 * PrefetchVirtualMemory on part of such a block, and the error codes for requests that cannot be
 * met.
 */
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform;

namespace {

TEST(VirtualMemory, ABlockIsZeroedWritableAndReleasedOnce) {
  // One page, and 3 MiB plus 5 bytes, a size that is no page multiple, whose last byte must still
  // be usable.
  for (const std::size_t size : {std::size_t{4096}, (std::size_t{3} << 20) + 5}) {
    SCOPED_TRACE(size);
    auto* block =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block, nullptr);
    // The OR of the first, middle and last bytes is 0 only if all three are 0.
    EXPECT_EQ(block[0] | block[size / 2] | block[size - 1], 0);
    // Prefetching the upper half must succeed and leave its contents as they were.
    EXPECT_TRUE(PrefetchVirtualMemory(block + size / 2, size - size / 2));
    EXPECT_EQ(block[size - 1], 0);
    std::memset(block, 0xA5, size);
    EXPECT_EQ(block[size - 1], 0xA5);
    EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
    SetLastError(0);
    // A block is released once; a second release fails with ERROR_INVALID_ADDRESS.
    EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  }
}

TEST(VirtualMemory, RefusesWhatItCannotGive) {
  char somewhere = 0;
  struct {
    const char* name;
    void* address;
    std::size_t size;
    DWORD type;
    DWORD protect;
    DWORD error;
  } const cases[] = {
      {"NoSize", nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {"AnAddress", &somewhere, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {"OnlyReserved", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {"MoreThanAnyMachineHas", nullptr, std::size_t{1} << 62, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE,
       ERROR_NOT_ENOUGH_MEMORY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

}  // namespace
