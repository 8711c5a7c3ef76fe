#pragma once
// A set of socket descriptors for readiness waits, guarded by its own lock.

#include <mutex>

#include "platform/winsock.h"

class TKvSocketList {
 public:
  virtual ~TKvSocketList() = default;

  // Fails with EKvStackSetSizeExceeded when the set is full.
  virtual void Add(platform::SOCKET descriptor) = 0;
  virtual void Remove(platform::SOCKET descriptor) = 0;
  virtual void Clear() = 0;
  virtual int Count() = 0;
  virtual bool Contains(platform::SOCKET descriptor) = 0;

 protected:
  std::mutex lock_;
};

// The platform's descriptor set: a count and room for 64 descriptors.
class TKvSocketListWindows : public TKvSocketList {
 public:
  void Add(platform::SOCKET descriptor) override;
  // Moves the last descriptor into the freed place.
  void Remove(platform::SOCKET descriptor) override;
  void Clear() override;
  int Count() override;
  bool Contains(platform::SOCKET descriptor) override;

  // A copy of the set, taken under the lock.
  platform::fd_set_ws DescriptorSet();

 private:
  platform::fd_set_ws set_;
};
