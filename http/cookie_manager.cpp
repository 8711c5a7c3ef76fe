#include "http/cookie_manager.h"

#include <map>
#include <string>
#include <vector>

#include "rtl/date_time.h"
#include "rtl/text.h"

namespace {

// Every cookie text of the lines named `name`, in order.
void CollectTexts(const TKvHeaderList& lines, std::string_view name, std::vector<std::string>& texts) {
  TKvHeaderList values;
  lines.AllValuesOf(name, values);
  for (const std::string& value : values.Lines()) {
    std::string_view header = value;
    std::string cookie;
    while (!header.empty()) {
      if (NextCookie(header, cookie)) texts.push_back(cookie);
    }
  }
}

std::string_view CookieNameOf(std::string_view text) { return text.substr(0, text.find('=')); }

}  // namespace

TKvCookieManager::TKvCookieManager(TKvCookieCollectionEvent onCreate, TKvCookieClock clock)
    : OnCreate(std::move(onCreate)), clock_(std::move(clock)) {
  if (OnCreate) OnCreate(this, &cookies_);
}

TKvCookieManager::~TKvCookieManager() {
  DropExpired();
  if (OnDestroy) OnDestroy(this, &cookies_);
}

void TKvCookieManager::AddCookiesOf(std::initializer_list<const TKvHeaderList*> blocks, const TKvURI& address) {
  std::vector<std::string> texts;
  std::vector<std::string> texts2;
  for (const TKvHeaderList* lines : blocks) {
    CollectTexts(*lines, "Set-Cookie", texts);
    CollectTexts(*lines, "Set-Cookie2", texts2);
  }
  // n "Set-Cookie2" cookies of one name stand in for the first n
  // "Set-Cookie" cookies of that name: counting them per name costs as much
  // as reading them.
  std::map<std::string, std::size_t, std::less<>> displacing;
  for (const std::string& text2 : texts2) ++displacing[UpperCase(CookieNameOf(text2))];
  for (const std::string& text : texts) {
    if (!displacing.empty()) {
      const auto found = displacing.find(UpperCase(CookieNameOf(text)));
      if (found != displacing.end() && found->second > 0) {
        --found->second;
        continue;
      }
    }
    AddSetCookie(text, address);
  }
  for (const std::string& text : texts2) AddSetCookie2(text, address);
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
