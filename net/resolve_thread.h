#pragma once
// Looks a host name up on a thread of its own, so that its caller can wait
// for the answer in slices and keep its window alive meanwhile. A lookup
// cannot be cut short: a caller that gives up leaves it to end by itself,
// and it holds nothing of the caller's.

#include <cstdint>
#include <memory>
#include <string>

#include "net/ip_version.h"

class TKvResolveThread {
 public:
  // Starts looking `host` up for `version` at once.
  TKvResolveThread(const std::string& host, TKvIPVersion version);
  ~TKvResolveThread();
  TKvResolveThread(const TKvResolveThread&) = delete;
  TKvResolveThread& operator=(const TKvResolveThread&) = delete;

  // Whether the lookup has ended within `limit` ms.
  bool WaitFor(std::int32_t limit);
  // The address found, or the lookup's failure raised; only once WaitFor
  // has said that the lookup ended.
  std::string Address() const;

 private:
  struct TLookup;
  std::shared_ptr<TLookup> lookup_;
};
