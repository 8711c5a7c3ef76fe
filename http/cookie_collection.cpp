#include "http/cookie_collection.h"

#include "rtl/text.h"

namespace {

std::string NameKey(std::string_view name) { return UpperCase(name); }

// ".example.com" and "example.com" are one domain as far as the bound goes.
std::string DomainKey(std::string_view domain) {
  if (domain.starts_with('.')) domain.remove_prefix(1);
  return UpperCase(domain);
}

}  // namespace

std::optional<std::size_t> TKvCookieList::IndexOfName(std::string_view name) const {
  const auto found = positionByName_.find(NameKey(name));
  if (found == positionByName_.end()) return std::nullopt;
  return found->second;
}

// A cookie of a known name replaces it where it stands, whatever the
// domains and paths of the two; it is always kept, since the store does
// not grow by it.
void TKvCookieList::Store(std::unique_ptr<TKvNetscapeCookie> cookie) {
  std::string name = NameKey(cookie->CookieName);
  if (const auto found = positionByName_.find(name); found != positionByName_.end()) {
    std::unique_ptr<TKvNetscapeCookie>& stored = cookies_[found->second];
    UncountDomainOf(*stored);
    CountDomainOf(*cookie);
    stored = std::move(cookie);
    return;
  }
  if (cookies_.size() >= kMostCookies) return;
  const auto ofDomain = countByDomain_.find(DomainKey(cookie->Domain));
  if (ofDomain != countByDomain_.end() && ofDomain->second >= kMostCookiesPerDomain) return;
  CountDomainOf(*cookie);
  positionByName_.emplace(std::move(name), cookies_.size());
  cookies_.push_back(std::move(cookie));
}

// One pass that closes the gaps and renumbers what stays, so that removing
// many cookies costs no more than removing one.
void TKvCookieList::DeleteWhere(const std::function<bool(const TKvNetscapeCookie&)>& lapsed) {
  std::vector<bool> remove(cookies_.size());
  bool any = false;
  for (std::size_t index = cookies_.size(); index-- > 0;) {
    remove[index] = lapsed(*cookies_[index]);
    any = any || remove[index];
  }
  if (!any) return;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < cookies_.size(); ++index) {
    if (remove[index]) {
      UncountDomainOf(*cookies_[index]);
      positionByName_.erase(NameKey(cookies_[index]->CookieName));
      continue;
    }
    if (kept != index) {
      cookies_[kept] = std::move(cookies_[index]);
      positionByName_.find(NameKey(cookies_[kept]->CookieName))->second = kept;
    }
    ++kept;
  }
  cookies_.resize(kept);
}

void TKvCookieList::CountDomainOf(const TKvNetscapeCookie& cookie) {
  ++countByDomain_[DomainKey(cookie.Domain)];
}

void TKvCookieList::UncountDomainOf(const TKvNetscapeCookie& cookie) {
  const auto found = countByDomain_.find(DomainKey(cookie.Domain));
  if (--found->second == 0) countByDomain_.erase(found);
}
