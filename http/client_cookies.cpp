// The client's side of cookies: its store, and the cookies of each
// response head handed to it.

#include <map>
#include <string>
#include <vector>

#include "http/custom_http.h"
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

void TKvCustomHTTP::SetCookieManager(TKvCookieManager* manager) {
  if (manager == cookieManager_) return;
  // The client's own store goes only after the client has let go of it.
  const std::unique_ptr<TKvCookieManager> replaced = std::move(ownedCookieManager_);
  if (!replaced && cookieManager_ != nullptr) cookieManager_->RemoveFreeNotification(this);
  cookieManager_ = manager;
  if (cookieManager_ != nullptr) {
    cookieManager_->AddFreeNotification(this, [this](TKvFreeNotifier*) { cookieManager_ = nullptr; });
  }
}

void TKvCustomHTTP::CollectCookies() {
  if (cookieManager_ == nullptr && AllowCookies) {
    ownedCookieManager_ = std::make_unique<TKvCookieManager>();
    cookieManager_ = ownedCookieManager_.get();
  }
  if (cookieManager_ == nullptr) return;
  std::vector<std::string> texts;
  std::vector<std::string> texts2;
  // The meta header lines are taken again at every response.
  for (const TKvHeaderList* lines : {&Response().HeaderLines, &MetaHTTPEquiv.HeaderLines}) {
    CollectTexts(*lines, "Set-Cookie", texts);
    CollectTexts(*lines, "Set-Cookie2", texts2);
  }
  // A "Set-Cookie2" cookie stands in for the first "Set-Cookie" cookie of
  // its name, so n of them of one name stand in for the first n of that
  // name: counting them per name costs as much as reading them.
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
    cookieManager_->AddSetCookie(text, CurrentAddress);
  }
  for (const std::string& text : texts2) cookieManager_->AddSetCookie2(text, CurrentAddress);
}
