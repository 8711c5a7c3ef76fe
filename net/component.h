#pragma once
// The base of every transport component: one user of the socket layer from
// creation to release, the work notifications that report progress, and
// the status hook.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "net/work_events.h"
#include "rtl/format.h"
#include "rtl/scope_guard.h"

enum class TKvStatus {
  hsResolving,
  hsConnecting,
  hsConnected,
  hsDisconnecting,
  hsDisconnected,
  hsStatusText,
  ftpTransfer,
  ftpReady,
  ftpAborted,
};

using TKvStatusEvent =
    std::function<void(TKvComponent* ASender, TKvStatus AStatus, const std::string& AStatusText)>;

// The text of a status, with "%s" and "%d" for its arguments.
const char* StatusText(TKvStatus status);

class TKvBaseComponent {
 public:
  virtual ~TKvBaseComponent() = default;
  TKvBaseComponent(const TKvBaseComponent&) = delete;
  TKvBaseComponent& operator=(const TKvBaseComponent&) = delete;

 protected:
  TKvBaseComponent() = default;
};

// Work state of one mode: the nesting depth of open brackets, the bytes
// reported since the outermost one opened, and the total it announced.
struct TKvWorkState {
  std::int32_t Level = 0;
  std::int64_t Count = 0;
  std::int64_t CountMax = 0;
};

class TKvComponent : public TKvBaseComponent {
 public:
  TKvComponent();
  ~TKvComponent() override;

  TWorkBeginEvent OnWorkBegin;
  TWorkEvent OnWork;
  TWorkEndEvent OnWorkEnd;
  TKvStatusEvent OnStatus;
  // A component to which all work notifications go instead.
  TKvComponent* WorkRecipient = nullptr;

  // Opens a bracket; only the outermost announces `total` (0: unknown).
  void NotifyWorkBegin(TWorkMode mode, std::int64_t total = 0);
  // Adds `count` bytes inside a bracket; outside any it does nothing.
  void NotifyWork(TWorkMode mode, std::int64_t count);
  // Closes a bracket; the outermost raises OnWorkEnd.
  void NotifyWorkEnd(TWorkMode mode);
  const TKvWorkState& WorkState(TWorkMode mode) const { return work_[static_cast<int>(mode)]; }

  // Calls OnStatus with the status's text formatted with `arguments`.
  void NotifyStatus(TKvStatus status, std::initializer_list<TFormatArgument> arguments = {});

 private:
  TKvWorkState work_[2];
};

// Runs `body` inside a work bracket of `component`, which closes also when
// `body` fails.
template <typename Body>
void InWorkBracket(TKvComponent& component, TWorkMode mode, std::int64_t total, Body&& body) {
  component.NotifyWorkBegin(mode, total);
  const TScopeGuard end([&component, mode] { component.NotifyWorkEnd(mode); });
  body();
}
