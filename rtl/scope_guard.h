#pragma once
// Runs a clean-up when the scope it guards ends, on every path out of it.
// When a failure is leaving the scope, a failure of the clean-up itself is
// dropped, so that the first one passes on unchanged; otherwise it passes
// on as any failure does.

#include <exception>
#include <utility>

template <typename CleanUp>
class TScopeGuard {
 public:
  explicit TScopeGuard(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~TScopeGuard() noexcept(false) {
    if (std::uncaught_exceptions() == failuresBefore_) {
      cleanUp_();
      return;
    }
    try {
      cleanUp_();
    } catch (...) {
    }
  }
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

 private:
  CleanUp cleanUp_;
  int failuresBefore_ = std::uncaught_exceptions();
};
