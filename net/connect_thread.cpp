#include "net/connect_thread.h"

#include <algorithm>
#include <chrono>

#include "net/socket_error.h"
#include "net/socket_handle.h"
#include "net/time_limits.h"
#include "net/transport_exceptions.h"

namespace {

// How long a connect given up may take to see the socket shut down before
// it is shut down again, in ms.
constexpr std::int32_t kShutDownAgainAfter = 10;

}  // namespace

TKvConnectThread::TKvConnectThread(TKvSocketHandle& endpoint)
    : endpoint_(endpoint), thread_([this] { Execute(); }) {}

TKvConnectThread::~TKvConnectThread() { GiveUp(); }

void TKvConnectThread::Execute() {
  std::exception_ptr failure;
  try {
    endpoint_.ConnectPeer();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard guard(lock_);
    failure_ = failure;
    ended_ = true;
  }
  endedChanged_.notify_all();
}

bool TKvConnectThread::WaitFor(std::int32_t limit) {
  std::unique_lock lock(lock_);
  if (limit == kNoTimeLimit) {
    endedChanged_.wait(lock, [this] { return ended_; });
    return true;
  }
  return endedChanged_.wait_for(lock, std::chrono::milliseconds(std::max(limit, 0)), [this] { return ended_; });
}

void TKvConnectThread::GiveUp() {
  if (!thread_.joinable()) return;
  // A shutdown ends a connect in progress, but not one that the thread
  // begins after it: the socket is shut down until the thread has ended.
  while (!WaitFor(kNoWait)) {
    endpoint_.Shutdown();
    WaitFor(kShutDownAgainAfter);
  }
  thread_.join();
}

void TKvConnectThread::RaiseFailure() const {
  if (!failure_) return;
  try {
    std::rethrow_exception(failure_);
  } catch (const EKvSocketError&) {
    throw;
  } catch (const std::exception& failure) {
    throw EKvConnectException(failure.what());
  }
}
