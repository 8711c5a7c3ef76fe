#pragma once
// The cookie store of a client: keeps the cookies that servers set, in
// memory only, and gives the "Cookie" and "Cookie2" lines of the ones that
// go back with a request.

#include <functional>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "http/cookie.h"
#include "http/cookie_collection.h"
#include "http/free_notification.h"
#include "http/header_list.h"
#include "http/uri.h"
#include "net/component.h"
#include "rtl/date_time.h"

class TKvCookieManager;

using TKvCookieCollectionEvent =
    std::function<void(TKvCookieManager* ASender, TKvCookies* ACookieCollection)>;
// Asked for every cookie about to be stored; `VAccept` false discards it.
using TKvNewCookieEvent =
    std::function<void(TKvCookieManager* ASender, TKvNetscapeCookie* ACookie, bool& VAccept)>;

// Where the store reads the present time.
using TKvCookieClock = std::function<TDateTime()>;

class TKvCookieManager : public TKvBaseComponent, public TKvFreeNotifier {
 public:
  // `onCreate` becomes OnCreate and is told at once that the collection
  // exists. `clock` tells when cookies arrive and lapse; a test may hand
  // the store a clock of its own.
  explicit TKvCookieManager(TKvCookieCollectionEvent onCreate = {}, TKvCookieClock clock = &Now);
  // Drops the lapsed cookies and tells OnDestroy before the collection goes.
  ~TKvCookieManager() override;

  TKvCookieCollectionEvent OnCreate;
  TKvCookieCollectionEvent OnDestroy;
  TKvNewCookieEvent OnNewCookie;

  TKvCookies& CookieCollection() { return cookies_; }

  // Stores the cookie of one "Set-Cookie" text that a server at `address`
  // sent, unless it is refused or declined.
  void AddSetCookie(std::string_view text, const TKvURI& address);
  // The same for one "Set-Cookie2" text. EConvertError for a port list that
  // holds anything but port numbers; nothing is stored then.
  void AddSetCookie2(std::string_view text, const TKvURI& address);

  // Stores the cookies that the header blocks `blocks` set for `address`
  // (a response head and the meta lines of HTML pages): every "Set-Cookie"
  // and "Set-Cookie2" text, but that a "Set-Cookie2" cookie stands in for
  // the first "Set-Cookie" cookie of its name. EConvertError as
  // AddSetCookie2.
  void AddCookiesOf(std::initializer_list<const TKvHeaderList*> blocks, const TKvURI& address);

  // Drops the lapsed cookies, then appends to `headerLines` one line for
  // each cookie that goes with a request to `address`, in the store's
  // order, and a "Cookie2" line that announces version 1 when none of them
  // is a "Set-Cookie2" cookie.
  void AppendCookieLines(const TKvURI& address, bool secure, TKvHeaderList& headerLines);
  // Removes every cookie whose time has come.
  void DropExpired();

 private:
  void StoreCookie(std::unique_ptr<TKvCookieRFC2109> cookie, std::string_view text, const TKvURI& address);

  TKvCookies cookies_;
  TKvCookieClock clock_;
};
