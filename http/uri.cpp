/*
 * Splits an address into scheme, user info, host, port, path, document, query and fragment, and
 * writes these fields back out as a request target or a whole address. Parsing first turns
 * backslashes into slashes, then splits off the query before it reads the server and path parts,
 * and takes the fragment last from what is left. MergePath works on path strings alone and folds
 * runs of slashes and ".." segments.
 */
#include "http/uri.h"

#include <algorithm>

#include "http/http_exceptions.h"
#include "rtl/text.h"

namespace {

constexpr auto npos = std::string_view::npos;

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Backslashes become slashes after the scheme's "://" (or from the start
// when there is no scheme), up to the query or fragment, which keep theirs.
std::string NormaliseSlashes(std::string_view text) {
  std::string result(text);
  std::size_t start = 0;
  // The first colon is taken as the end of the scheme, so "a\b:c\d" becomes "a\b:c/d".
  const std::size_t colon = result.find(':');
  if (colon != npos) {
    start = colon + 1;
    if (start + 1 < result.size() && IsSlash(result[start]) && IsSlash(result[start + 1])) start += 2;
  }
  for (std::size_t i = start; i < result.size() && result[i] != '?' && result[i] != '#'; ++i) {
    if (result[i] == '\\') result[i] = '/';
  }
  return result;
}

// Port text is compared exactly as written, so "080" does not count as HTTP's default port.
bool IsDefaultPort(std::string_view protocol, std::string_view port) {
  return (SameText(protocol, "HTTP") && port == "80") || (SameText(protocol, "HTTPS") && port == "443") ||
         (SameText(protocol, "FTP") && port == "21");
}

bool Has(std::initializer_list<TKvURIOption> options, TKvURIOption option) {
  return std::find(options.begin(), options.end(), option) != options.end();
}

}  // namespace

TKvURI::TKvURI(std::string_view text) {
  if (!text.empty()) Parse(text);
}

void TKvURI::Parse(std::string_view text) {
  *this = TKvURI();
  Text = NormaliseSlashes(text);
  std::string_view rest = Text;

  if (rest.find("://") != npos) {
    Protocol = Fetch(rest, "://");
    // The query is split off before the server part is read, so a "?" right after the host still
    // starts the query.
    if (rest.find('?') != npos) {
      std::string_view query = rest;
      rest = Fetch(query, "?");
      Params = query;
    }
    std::string_view server = Fetch(rest, "/");
    if (server.find('@') != npos) {
      std::string_view userInfo = Fetch(server, "@");
      Username = Fetch(userInfo, ":");
      // A password is kept only when the user name is not empty.
      Password = Username.empty() ? std::string_view() : userInfo;
    }
    const std::size_t open = server.find('[');
    const std::size_t close = server.find(']');
    // "[::1]:8080" gives Host "::1" and Port "8080". The port colon is searched for only after the
    // "]".
    if (open != npos && close != npos && close > open) {
      Host = server.substr(open + 1, close - open - 1);
      const std::size_t colon = server.find(':', close);
      if (colon != npos) Port = server.substr(colon + 1);
      IPVersion = TKvIPVersion::Kv_IPv6;
    } else {
      Host = Fetch(server, ":");
      Port = server;
    }
    const std::size_t lastSlash = rest.rfind('/');
    if (lastSlash != npos) {
      // The slash that ended the server part is added back, so rest "a/b/c.html" gives Path
      // "/a/b/" and leaves "c.html".
      Path = "/" + std::string(rest.substr(0, lastSlash + 1));
      rest.remove_prefix(lastSlash + 1);
    } else {
      Path = "/";
    }
  } else {
    if (rest.find('?') != npos) {
      std::string_view query = rest;
      rest = Fetch(query, "?");
      Params = query;
    }
    const std::size_t lastSlash = rest.rfind('/');
    if (lastSlash != npos) {
      // A relative address keeps its path as written, with no leading slash. If there is no slash,
      // Path stays empty.
      Path = rest.substr(0, lastSlash + 1);
      rest.remove_prefix(lastSlash + 1);
    }
  }
  // The query was split off first, so a "#" inside it stays in `Params`.
  Document = Fetch(rest, "#");
  Bookmark = rest;
}

std::string TKvURI::RequestTarget() const {
  std::string target = Path + Document;
  if (!Params.empty()) target += "?" + Params;
  // A space would end the request line's target early.
  for (std::size_t space = target.find(' '); space != std::string::npos; space = target.find(' ', space)) {
    target.replace(space, 1, "%20");
  }
  return target;
}

std::string TKvURI::Compose(std::initializer_list<TKvURIOption> options) const {
  if (Protocol.empty()) throw EKvURIException("Protocol field is empty");
  if (Host.empty()) throw EKvURIException("Host field is empty");
  std::string result = Protocol + "://";
  if (Has(options, TKvURIOption::WithUserInfo) && !Username.empty()) {
    result += Username;
    if (!Password.empty()) result += ":" + Password;
    result += "@";
  }
  // An IPv6 host goes in brackets, or its colons would read as the port's.
  result += Host.find(':') == npos ? Host : "[" + Host + "]";
  // A default port is left out: HTTP with "80" has no port written, while "8080" is written as
  // ":8080".
  if (!Port.empty() && !IsDefaultPort(Protocol, Port)) result += ":" + Port;
  result += RequestTarget();
  if (Has(options, TKvURIOption::WithBookmark) && !Bookmark.empty()) result += "#" + Bookmark;
  return result;
}

std::string MergePath(std::string_view base, std::string_view relative) {
  // An absolute relative path is returned as it is, without folding.
  if (!relative.empty() && relative.front() == '/') return std::string(relative);
  const bool keepTrail = relative.empty() || relative.back() == '/';
  std::string whole(base);
  if (!whole.empty() && whole.back() != '/') whole += '/';
  whole += relative;

  std::string result;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    const char c = whole[i];
    if (c == '/') {
      if (i == 0) {
        result = "/";
      } else if (result.empty() || result.back() != '/') {
        result += '/';
      }
    } else if (c == '.' && !result.empty() && result.back() == '/' && i + 1 < whole.size() &&
               whole[i + 1] == '.') {
      // ".." drops the segment before it.
      result.pop_back();
      while (!result.empty() && result.back() != '/') result.pop_back();
      // This skips the second dot. Example: "/a/b" and "../c" join into "/a/b/../c". At "..",
      // "/a/b/" drops back to "/a/", and the result is "/a/c".
      ++i;
    } else {
      result += c;
    }
  }
  // A trailing slash stays only if the relative part was empty or ended in one: "b/" on "/a/"
  // gives "/a/b/", and "b" gives "/a/b".
  if (result != "/" && !result.empty() && result.back() == '/' && !keepTrail) result.pop_back();
  return result;
}
