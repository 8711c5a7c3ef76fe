#pragma once
// The cookies of a store: owned in the order in which their names were
// first stored, with the lock that lets several readers or one writer at
// them.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/cookie.h"

// One cookie per name (without regard to letter case), in the order in
// which each name was first stored, and no more than a server can be
// allowed to make the client keep.
class TKvCookieList {
 public:
  // The least that RFC 6265 asks a client to keep; a server that sets
  // more only wastes the client's time and memory.
  static constexpr std::size_t kMostCookies = 3000;
  static constexpr std::size_t kMostCookiesPerDomain = 50;

  std::size_t Count() const { return cookies_.size(); }
  // Read only: the index and the bound go by the names and domains as stored.
  const TKvNetscapeCookie& operator[](std::size_t index) const { return *cookies_[index]; }
  std::optional<std::size_t> IndexOfName(std::string_view name) const;

  // `cookie` takes the place of the cookie of its name, which is released,
  // whatever the domains of the two. A cookie of a new name comes last when
  // there is room for it (at most kMostCookiesPerDomain of its domain and
  // kMostCookies in all); otherwise it is released.
  void Store(std::unique_ptr<TKvNetscapeCookie> cookie);
  // Releases every cookie for which `lapsed` holds; it is asked about the
  // cookies from the last to the first.
  void DeleteWhere(const std::function<bool(const TKvNetscapeCookie&)>& lapsed);

 private:
  void CountDomainOf(const TKvNetscapeCookie& cookie);
  void UncountDomainOf(const TKvNetscapeCookie& cookie);

  std::vector<std::unique_ptr<TKvNetscapeCookie>> cookies_;
  // Position in `cookies_` by name in capitals. An ordered map, so that no
  // choice of names by a server can make a look-up slow.
  std::map<std::string, std::size_t, std::less<>> positionByName_;
  // Number of cookies by domain in capitals, without a leading ".".
  std::map<std::string, std::size_t, std::less<>> countByDomain_;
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
