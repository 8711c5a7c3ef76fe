#pragma once
// The address record: an address split into its parts, parsed and composed
// by fixed rules, and the merging of a relative path into a base path.

#include <initializer_list>
#include <string>
#include <string_view>

#include "net/ip_version.h"

// The optional parts that `Compose` writes.
enum class TKvURIOption { WithUserInfo, WithBookmark };

class TKvURI {
 public:
  TKvURI() = default;
  // An empty text leaves every field empty; any other text is parsed.
  explicit TKvURI(std::string_view text);

  // Replaces every field by the parts of `text`.
  void Parse(std::string_view text);
  // `Path` + `Document`, then "?" + `Params` when there are any; a space
  // is written %20, nothing else is escaped.
  std::string RequestTarget() const;
  // The whole address; EKvURIException when `Protocol` or `Host` is empty.
  std::string Compose(std::initializer_list<TKvURIOption> options = {}) const;

  std::string Document;  // last path segment, without query and fragment
  std::string Protocol;  // scheme as written
  std::string Text;      // the whole text parsed, slashes normalised
  std::string Port;      // port text as written; need not be a number
  std::string Path;      // directory part, ending in "/"
  std::string Host;      // an IPv6 literal without its brackets
  std::string Bookmark;  // fragment after "#"
  std::string Username;
  std::string Password;
  std::string Params;  // query after "?", without the "?"
  TKvIPVersion IPVersion = TKvIPVersion::Kv_IPv4;
};

// `relative` resolved against `base` with "/" as separator: runs of "/"
// collapse and ".." removes the segment before it.
std::string MergePath(std::string_view base, std::string_view relative);
