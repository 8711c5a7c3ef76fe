/*
 * Keeps descriptors in the platform's descriptor-set layout, so DescriptorSet can hand select a
 * copy directly. Each member takes lock_, so additions and removals do not interleave with a copy
 * being taken.
 */
#include "net/socket_list.h"

#include "net/transport_exceptions.h"

void TKvSocketListWindows::Add(platform::SOCKET descriptor) {
  std::lock_guard guard(lock_);
  // Duplicates are not checked, so a descriptor added twice takes two places.
  if (set_.fd_count >= platform::FD_SETSIZE_WS) throw EKvStackSetSizeExceeded();
  set_.fd_array[set_.fd_count++] = descriptor;
}

void TKvSocketListWindows::Remove(platform::SOCKET descriptor) {
  std::lock_guard guard(lock_);
  for (unsigned i = 0; i < set_.fd_count; ++i) {
    if (set_.fd_array[i] == descriptor) {
      // Only the first match goes, and order is not kept: [a,b,c] with a removed becomes [c,b].
      set_.fd_array[i] = set_.fd_array[--set_.fd_count];
      return;
    }
  }
}

void TKvSocketListWindows::Clear() {
  std::lock_guard guard(lock_);
  set_.fd_count = 0;
}

int TKvSocketListWindows::Count() {
  std::lock_guard guard(lock_);
  return static_cast<int>(set_.fd_count);
}

bool TKvSocketListWindows::Contains(platform::SOCKET descriptor) {
  std::lock_guard guard(lock_);
  for (unsigned i = 0; i < set_.fd_count; ++i) {
    if (set_.fd_array[i] == descriptor) return true;
  }
  return false;
}

platform::fd_set_ws TKvSocketListWindows::DescriptorSet() {
  std::lock_guard guard(lock_);
  return set_;
}
