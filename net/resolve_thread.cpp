#include "net/resolve_thread.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "net/stack.h"

// What the thread and its caller share; the last of them to let go frees it.
struct TKvResolveThread::TLookup {
  std::string Host;
  TKvIPVersion Version = TKvIPVersion::Kv_IPv4;
  std::optional<TKvNameFunctions> Functions;

  std::mutex Lock;
  std::condition_variable Changed;
  bool Ended = false;
  std::string Address;
  std::exception_ptr Failure;
};

TKvResolveThread::TKvResolveThread(const std::string& host, TKvIPVersion version)
    : lookup_(std::make_shared<TLookup>()) {
  lookup_->Host = host;
  lookup_->Version = version;
  lookup_->Functions = CurrentNameFunctions();
  std::thread([lookup = lookup_] {
    std::string address;
    std::exception_ptr failure;
    try {
      address = ResolveHostName(lookup->Functions, lookup->Host, lookup->Version);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard guard(lookup->Lock);
      lookup->Address = std::move(address);
      lookup->Failure = failure;
      lookup->Ended = true;
    }
    lookup->Changed.notify_all();
  }).detach();
}

TKvResolveThread::~TKvResolveThread() = default;

bool TKvResolveThread::WaitFor(std::int32_t limit) {
  std::unique_lock lock(lookup_->Lock);
  return lookup_->Changed.wait_for(lock, std::chrono::milliseconds(limit), [this] { return lookup_->Ended; });
}

std::string TKvResolveThread::Address() const {
  const std::lock_guard guard(lookup_->Lock);
  if (lookup_->Failure) std::rethrow_exception(lookup_->Failure);
  return lookup_->Address;
}
