#pragma once
// Runs a clean-up when the scope it guards ends, on every path out of it.

#include <utility>

template <typename CleanUp>
class TScopeGuard {
 public:
  explicit TScopeGuard(CleanUp cleanUp) : cleanUp_(std::move(cleanUp)) {}
  ~TScopeGuard() { cleanUp_(); }
  TScopeGuard(const TScopeGuard&) = delete;
  TScopeGuard& operator=(const TScopeGuard&) = delete;

 private:
  CleanUp cleanUp_;
};
