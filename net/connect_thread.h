#pragma once
// A thread that connects an endpoint while the caller waits with a limit.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class TKvSocketHandle;

class TKvConnectThread {
 public:
  // Starts at once.
  explicit TKvConnectThread(TKvSocketHandle& endpoint);
  // Waits for the thread to end.
  ~TKvConnectThread();
  TKvConnectThread(const TKvConnectThread&) = delete;
  TKvConnectThread& operator=(const TKvConnectThread&) = delete;

  bool Stopped() const { return stopped_.load(); }
  // Whether the thread has stopped within `limit` ms.
  bool WaitForStop(std::int32_t limit);
  // Asks the thread to stop; the connect itself ends when the descriptor is
  // closed under it.
  void Terminate() { terminated_ = true; }
  void WaitFor();

  // Read only once the thread has stopped.
  std::int32_t FailureCode = 0;
  std::string FailureText;

 private:
  void Execute();

  TKvSocketHandle& endpoint_;
  std::atomic<bool> stopped_{false};
  std::mutex stopLock_;
  std::condition_variable stopChanged_;
  std::atomic<bool> terminated_{false};
  std::thread thread_;
};
