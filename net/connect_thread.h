#pragma once
// Connects an endpoint on a thread of its own, so that its caller can wait
// for the connect with a time limit, or in slices while its window stays
// alive, and give it up.
//
// The thread uses the endpoint's descriptor only while the caller keeps it
// open: giving the connect up shuts the socket down, which ends a connect in
// progress, and joins the thread; only then may the caller close the
// descriptor. So no descriptor is closed under the thread, and no number
// that the system has handed out again since can be connected. Whatever the
// connect meets, a failure of any kind, goes to the caller; none ends the
// program.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

class TKvSocketHandle;

class TKvConnectThread {
 public:
  // Starts connecting `endpoint` at once.
  explicit TKvConnectThread(TKvSocketHandle& endpoint);
  // Gives the connect up, as GiveUp does.
  ~TKvConnectThread();
  TKvConnectThread(const TKvConnectThread&) = delete;
  TKvConnectThread& operator=(const TKvConnectThread&) = delete;

  // Whether the connect has ended within `limit` ms (kNoTimeLimit: waits
  // until it has; any other negative limit: looks without waiting).
  bool WaitFor(std::int32_t limit);
  // Ends the connect if it still runs, and waits until the thread has
  // ended. The descriptor stays open, for the caller to close.
  void GiveUp();
  // Once the connect has ended: nothing when it succeeded; otherwise its
  // failure, a socket failure as it came and any other as
  // EKvConnectException with its message.
  void RaiseFailure() const;

 private:
  void Execute();

  TKvSocketHandle& endpoint_;
  std::mutex lock_;
  std::condition_variable endedChanged_;
  bool ended_ = false;
  std::exception_ptr failure_;
  // Last, so that it starts once the rest is there.
  std::thread thread_;
};
