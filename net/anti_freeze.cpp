#include "net/anti_freeze.h"

#include <algorithm>

#include "net/time_limits.h"

namespace {

// Milliseconds from `start` to now, across a wrap of the tick count.
std::int32_t Since(platform::DWORD start) {
  return static_cast<std::int32_t>(std::min<platform::DWORD>(platform::GetTickCount() - start, 0x7FFFFFFF));
}

}  // namespace

bool TKvAntiFreezeBase::Wait(std::int32_t limit, const std::function<bool(std::int32_t slice)>& ready) {
  if (limit == kNoWait) return ready(kNoWait);
  const platform::DWORD start = platform::GetTickCount();
  while (true) {
    std::int32_t slice = ProcessWhenDue();
    if (limit != kNoTimeLimit) slice = std::min(slice, std::max(limit - Since(start), 0));
    if (ready(slice)) return true;
    if (limit != kNoTimeLimit && Since(start) >= limit) return false;
  }
}

std::int32_t TKvAntiFreezeBase::ProcessWhenDue() {
  if (!processed_ || Since(lastProcess_) >= IdleTimeOut) {
    // The time is taken first: a Process that takes long is no reason to
    // call it again at once.
    lastProcess_ = platform::GetTickCount();
    processed_ = true;
    Process();
  }
  return std::max(IdleTimeOut - Since(lastProcess_), 1);
}
