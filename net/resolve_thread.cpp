/*
 * Runs one host lookup on a detached thread. The constructor either keeps an address that needs no
 * lookup or starts the thread with a shared TShared. The thread records its failure and the end
 * under the lock, then wakes the waiters. WaitFor waits on that signal, and Address gives the
 * answer or raises the failure.
 */
#include "net/resolve_thread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "net/host_lookup.h"
#include "net/stack.h"

// What the thread and its caller share; the last of them to let go frees it.
struct TKvResolveThread::TShared {
  explicit TShared(TKvHostLookup lookup) : Lookup(std::move(lookup)) {}

  TKvHostLookup Lookup;
  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  // What asking met other than the library's answer.
  std::exception_ptr Failure;
};

TKvResolveThread::TKvResolveThread(const std::string& host, TKvIPVersion version) {
  if (std::optional<std::string> known = KnownAddress(host, version)) {
    known_ = std::move(*known);
    return;
  }
  shared_ = std::make_shared<TShared>(TKvHostLookup(host, version, CurrentLookupFunctions()));
  // The thread holds its own copy of the shared pointer, so TShared outlives whichever side lets
  // go first; detaching it means the destructor never waits for the lookup.
  std::thread([shared = shared_] {
    std::exception_ptr failure;
    try {
      shared->Lookup.Ask();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard guard(shared->Lock);
      shared->Failure = failure;
      shared->Ended = true;
    }
    shared->Changed.notify_all();
  }).detach();
}

TKvResolveThread::~TKvResolveThread() = default;

bool TKvResolveThread::WaitFor(std::int32_t limit) {
  // Without a thread, the lookup counts as ended at once.
  if (!shared_) return true;
  std::unique_lock lock(shared_->Lock);
  // The predicate covers spurious wakeups; the result is Ended as it stood when the wait finished.
  return shared_->Changed.wait_for(lock, std::chrono::milliseconds(limit), [this] { return shared_->Ended; });
}

std::string TKvResolveThread::Address() const {
  if (!shared_) return known_;
  const std::lock_guard guard(shared_->Lock);
  if (shared_->Failure) std::rethrow_exception(shared_->Failure);
  return shared_->Lookup.Answer();
}
