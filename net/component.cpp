/*
 * Carries a component's progress and status reports to its handlers. Each work mode keeps a depth
 * of nested begin/end brackets. Only the outermost begin and end reach OnWorkBegin and OnWorkEnd,
 * while OnWork gets the running total of bytes reported inside any open bracket. When
 * WorkRecipient is set, every work notification goes to that component instead, and this one's own
 * work state stays untouched.
 */
#include "net/component.h"

#include "net/stack.h"

// Statuses without a text of their own pass their first argument through as "%s"; the final return
// covers any value outside the listed ones.
const char* StatusText(TKvStatus status) {
  switch (status) {
    case TKvStatus::hsResolving:
      return "Resolving hostname %s.";
    case TKvStatus::hsConnecting:
      return "Connecting to %s.";
    case TKvStatus::hsConnected:
      return "Connected.";
    case TKvStatus::hsDisconnecting:
      return "Disconnecting.";
    case TKvStatus::hsDisconnected:
      return "Disconnected.";
    case TKvStatus::hsStatusText:
    case TKvStatus::ftpTransfer:
    case TKvStatus::ftpReady:
    case TKvStatus::ftpAborted:
      return "%s";
  }
  return "%s";
}

TKvComponent::TKvComponent() { StackAcquire(); }

TKvComponent::~TKvComponent() { StackRelease(); }

void TKvComponent::NotifyWorkBegin(TWorkMode mode, std::int64_t total) {
  if (WorkRecipient != nullptr) {
    WorkRecipient->NotifyWorkBegin(mode, total);
    return;
  }
  TKvWorkState& state = work_[static_cast<int>(mode)];
  // Example: two nested begins raise Level to 2; only the first resets Count, sets CountMax and
  // calls OnWorkBegin.
  if (++state.Level == 1) {
    state.CountMax = total;
    state.Count = 0;
    // A handler that refuses the bracket leaves it unopened, so the depth
    // does not stay raised for every later transfer.
    try {
      if (OnWorkBegin) OnWorkBegin(this, mode, total);
    } catch (...) {
      --state.Level;
      throw;
    }
  }
}

void TKvComponent::NotifyWork(TWorkMode mode, std::int64_t count) {
  if (WorkRecipient != nullptr) {
    WorkRecipient->NotifyWork(mode, count);
    return;
  }
  TKvWorkState& state = work_[static_cast<int>(mode)];
  if (state.Level > 0) {
    state.Count += count;
    if (OnWork) OnWork(this, mode, state.Count);
  }
}

void TKvComponent::NotifyWorkEnd(TWorkMode mode) {
  if (WorkRecipient != nullptr) {
    WorkRecipient->NotifyWorkEnd(mode);
    return;
  }
  TKvWorkState& state = work_[static_cast<int>(mode)];
  const bool outermost = state.Level == 1;
  // An end without its begin leaves the depth at 0.
  if (state.Level > 0) --state.Level;
  if (outermost && OnWorkEnd) OnWorkEnd(this, mode);
}

void TKvComponent::NotifyStatus(TKvStatus status, std::initializer_list<TFormatArgument> arguments) {
  if (OnStatus) OnStatus(this, status, Format(StatusText(status), arguments));
}
