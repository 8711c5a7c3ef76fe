#pragma once
// Large blocks of memory straight from the system, in Windows terms.

#include <cstddef>

#include "platform/kernel.h"

namespace platform {

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// A block of `size` zeroed bytes, readable and writable (MEM_RESERVE |
// MEM_COMMIT, PAGE_READWRITE; the system chooses the address). The memory
// comes as it is first used, or as PrefetchVirtualMemory asks for it. Null
// with ERROR_NOT_ENOUGH_MEMORY when the system refuses the block.
void* VirtualAlloc(void* address, std::size_t size, DWORD allocationType, DWORD protect);

// Releases a whole block of VirtualAlloc (size 0, MEM_RELEASE).
bool VirtualFree(void* address, std::size_t size, DWORD freeType);

// Has the system hand over the memory of a range of a block now, in one
// go, rather than a page at a time as it is first written. False (with the
// system's reason) when it cannot; the memory then comes on first use.
bool PrefetchVirtualMemory(void* address, std::size_t size);

}  // namespace platform
