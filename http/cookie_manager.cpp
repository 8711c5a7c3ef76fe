#include "http/cookie_manager.h"

#include "rtl/date_time.h"
#include "rtl/text.h"

TKvCookieManager::TKvCookieManager(TKvCookieCollectionEvent onCreate, TKvCookieClock clock)
    : OnCreate(std::move(onCreate)), clock_(std::move(clock)) {
  if (OnCreate) OnCreate(this, &cookies_);
}

TKvCookieManager::~TKvCookieManager() {
  DropExpired();
  if (OnDestroy) OnDestroy(this, &cookies_);
}

void TKvCookieManager::AddSetCookie(std::string_view text, const TKvURI& address) {
  StoreCookie(std::make_unique<TKvCookieRFC2109>(), text, address);
}

void TKvCookieManager::AddSetCookie2(std::string_view text, const TKvURI& address) {
  auto cookie = std::make_unique<TKvCookieRFC2965>();
  const std::optional<std::int32_t> port = TryStrToInt(address.Port);
  cookie->OriginPort = port && *port >= 0 && *port <= 65535 ? static_cast<std::uint16_t>(*port) : 80;
  StoreCookie(std::move(cookie), text, address);
}

// The cookie joins the collection only once it is complete and accepted,
// so a text that fails to parse leaves the store as it was. OnNewCookie is
// asked outside the lock, so that a handler may look at the store.
void TKvCookieManager::StoreCookie(std::unique_ptr<TKvCookieRFC2109> cookie, std::string_view text,
                                   const TKvURI& address) {
  // A cookie goes back inside a header line; a line break in it would end
  // that line and start another of the server's making.
  if (text.find_first_of("\r\n") != std::string_view::npos) return;
  cookie->ParseSetCookie(text, clock_());
  cookie->ApplyDefaults(address);
  // A text that gives no item gives no name to store the cookie under.
  if (cookie->CookieName.empty() || cookie->RefusedOnReceipt(address)) return;
  bool accept = true;
  if (OnNewCookie) OnNewCookie(this, cookie.get(), accept);
  if (!accept) return;
  const auto lock = cookies_.LockForWriting();
  cookies_.CookieList().Store(std::move(cookie));
}

void TKvCookieManager::AppendCookieLines(const TKvURI& address, bool secure, TKvHeaderList& headerLines) {
  DropExpired();
  const auto lock = cookies_.LockForReading();
  const TKvCookieList& list = cookies_.CookieList();
  bool any = false;
  bool anyVersion1 = false;
  for (std::size_t index = 0; index < list.Count(); ++index) {
    const TKvNetscapeCookie& cookie = list[index];
    if (!cookie.MatchesRequest(address, secure)) continue;
    const bool version1 = dynamic_cast<const TKvCookieRFC2965*>(&cookie) != nullptr;
    headerLines.AddValue(version1 ? "Cookie2" : "Cookie", cookie.CookieHeaderText());
    any = true;
    anyVersion1 = anyVersion1 || version1;
  }
  // Tells the server that the client also understands "Set-Cookie2".
  if (any && !anyVersion1) headerLines.AddValue("Cookie2", "$Version=\"1\"");
}

// A cookie lapses when its time has come, not only once it has passed, so
// that one that lasts 0 seconds is never sent, however soon the next
// request follows.
void TKvCookieManager::DropExpired() {
  const auto lock = cookies_.LockForWriting();
  const TDateTime now = clock_();
  cookies_.CookieList().DeleteWhere([now](const TKvNetscapeCookie& cookie) {
    const TDateTime expiry = cookie.ExpiryTime();
    return expiry != kNoDateTime && expiry <= now;
  });
}
