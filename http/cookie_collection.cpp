#include "http/cookie_collection.h"

#include "rtl/text.h"

std::optional<std::size_t> TKvCookieList::IndexOfName(std::string_view name) const {
  for (std::size_t index = 0; index < cookies_.size(); ++index) {
    if (SameText(cookies_[index]->CookieName, name)) return index;
  }
  return std::nullopt;
}

// A cookie of a known name replaces it where it stands, whatever the
// domains and paths of the two.
void TKvCookieList::Store(std::unique_ptr<TKvNetscapeCookie> cookie) {
  if (const std::optional<std::size_t> index = IndexOfName(cookie->CookieName)) {
    cookies_[*index] = std::move(cookie);
  } else {
    cookies_.push_back(std::move(cookie));
  }
}

void TKvCookieList::Delete(std::size_t index) {
  cookies_.erase(cookies_.begin() + static_cast<std::ptrdiff_t>(index));
}
