#pragma once
// Looks a host name up on a thread of its own, so that its caller can wait
// for the answer in slices and keep its window alive meanwhile.
//
// A lookup cannot be cut short: a caller that gives up leaves it to end by
// itself, perhaps after the program has ended. So that it can then touch
// nothing of the program's, the thread uses only what it holds itself,
// shared with its caller and freed by whichever lets go last: the name, the
// socket library's functions as they were when the lookup began, and room
// for the answer. It asks the library and keeps its answer, and that is
// all; turning the answer into the address or the failure, with the texts
// and tables that takes, is the caller's part, on the caller's thread.
// Whatever the thread meets is kept for the caller too; nothing ends the
// program.

#include <cstdint>
#include <memory>
#include <string>

#include "net/ip_version.h"

class TKvResolveThread {
 public:
  // Starts looking `host` up for `version` at once; a name that needs no
  // lookup ("LOCALHOST", an address) needs no thread.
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
  struct TShared;
  std::shared_ptr<TShared> shared_;
  // The address of a name that needed no lookup.
  std::string known_;
};
