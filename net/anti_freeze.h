#pragma once
// The transport's message-pumping attachment. A connection that has one
// never holds its thread for longer than IdleTimeOut ms at a time while it
// waits for a name, a connect, input or room to send: the wait goes in
// slices, and Process runs between them, so that the window whose thread
// the wait holds stays alive. Process may raise to give the wait up; the
// failure then leaves the transport operation unchanged.

#include <cstdint>
#include <functional>

#include "platform/kernel.h"

// The longest a wait goes without calling Process, in ms.
inline constexpr std::int32_t kDefaultIdleTimeOut = 50;

class TKvAntiFreezeBase {
 public:
  virtual ~TKvAntiFreezeBase() = default;

  std::int32_t IdleTimeOut = kDefaultIdleTimeOut;

  // Waits until `ready` reports what the wait is for, or until `limit` ms
  // have passed (kNoTimeLimit: without end); whether it came. `ready(slice)`
  // waits at most `slice` ms itself. Process runs whenever IdleTimeOut ms
  // have passed since it last ran, at the start of the wait too; a wait of
  // kNoWait only looks and calls nothing, so that looking at a connection
  // never gives it up.
  bool Wait(std::int32_t limit, const std::function<bool(std::int32_t slice)>& ready);

 protected:
  // Lets the window handle its waiting messages; raises to give the wait up.
  virtual void Process() = 0;

 private:
  // Runs Process when it is due; the ms until it is due next.
  std::int32_t ProcessWhenDue();

  bool processed_ = false;
  platform::DWORD lastProcess_ = 0;
};
