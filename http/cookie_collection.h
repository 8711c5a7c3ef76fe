#pragma once
// The cookies of a store: owned in the order in which their names were
// first stored, with the lock that lets several readers or one writer at
// them.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "http/cookie.h"

// One cookie per name (without regard to letter case), in the order in
// which each name was first stored.
class TKvCookieList {
 public:
  std::size_t Count() const { return cookies_.size(); }
  TKvNetscapeCookie& operator[](std::size_t index) const { return *cookies_[index]; }
  std::optional<std::size_t> IndexOfName(std::string_view name) const;

  // `cookie` takes the place of the cookie of its name, which is released,
  // or comes last when there is none.
  void Store(std::unique_ptr<TKvNetscapeCookie> cookie);
  // Releases the cookie at `index`.
  void Delete(std::size_t index);

 private:
  std::vector<std::unique_ptr<TKvNetscapeCookie>> cookies_;
};

class TKvCookies {
 public:
  // Shared while cookies are chosen for a request, exclusive while they
  // are stored or removed.
  std::shared_lock<std::shared_mutex> LockForReading() const { return std::shared_lock(lock_); }
  std::unique_lock<std::shared_mutex> LockForWriting() { return std::unique_lock(lock_); }

  // Under the lock only.
  TKvCookieList& CookieList() { return list_; }
  const TKvCookieList& CookieList() const { return list_; }

 private:
  mutable std::shared_mutex lock_;
  TKvCookieList list_;
};
