#include "net/connect_thread.h"

#include <chrono>

#include "net/socket_error.h"
#include "net/socket_handle.h"
#include "platform/winsock.h"

TKvConnectThread::TKvConnectThread(TKvSocketHandle& endpoint)
    : endpoint_(endpoint), thread_([this] { Execute(); }) {}

TKvConnectThread::~TKvConnectThread() { WaitFor(); }

void TKvConnectThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

bool TKvConnectThread::WaitForStop(std::int32_t limit) {
  std::unique_lock lock(stopLock_);
  return stopChanged_.wait_for(lock, std::chrono::milliseconds(limit), [this] { return stopped_.load(); });
}

void TKvConnectThread::Execute() {
  try {
    endpoint_.ConnectPeer();
  } catch (const EKvSocketError& failure) {
    // A descriptor closed under the connect is the caller giving up.
    if (failure.SocketErrorCode != platform::WSAEBADF && failure.SocketErrorCode != platform::WSAENOTSOCK) {
      FailureText = failure.Message();
      FailureCode = failure.SocketErrorCode;
    }
  } catch (const Exception& failure) {
    FailureText = failure.Message();
  }
  {
    const std::lock_guard guard(stopLock_);
    stopped_ = true;
  }
  stopChanged_.notify_all();
}
