/*
 * Finds http-equiv meta tags with a forward-only scanner that holds a view of the page and a
 * cursor into it, so the page must outlive the scan. ScanMetaTags moves from tag to tag, steps
 * over comments, and walks a small state machine. Nothing counts until an HTML tag. A HEAD tag
 * then opens the head part, while a TITLE or BODY before it ends the scan. In the head part, TITLE
 * and SCRIPT are skipped whole so that their content is never read as tags. Each META tag goes to
 * MetaLine, which builds a line from its attributes.
 */
#include "http/meta_tags.h"

#include <string>

#include "rtl/text.h"

namespace {

class TTagScanner {
 public:
  explicit TTagScanner(std::string_view page) : page_(page) {}

  void SkipSpaces() {
    while (at_ < page_.size() && IsBlank(page_[at_])) ++at_;
  }
  bool AtEnd() const { return at_ >= page_.size(); }
  char Peek() const { return AtEnd() ? '\0' : page_[at_]; }

  // A tag or attribute name: up to a blank, "=", ">" or the "/" of "/>".
  std::string Name() {
    const std::size_t start = at_;
    while (!AtEnd() && !IsBlank(page_[at_]) && page_[at_] != '=' && page_[at_] != '>' &&
           !(page_[at_] == '/' && at_ + 1 < page_.size() && page_[at_ + 1] == '>' && at_ > start)) {
      ++at_;
    }
    return std::string(page_.substr(start, at_ - start));
  }

  // A value in double or single quotes, or unquoted up to a blank or ">".
  std::string Value() {
    if (Peek() == '"' || Peek() == '\'') {
      const char quote = page_[at_++];
      const std::size_t end = page_.find(quote, at_);
      const std::string value(
          page_.substr(at_, end == std::string_view::npos ? std::string_view::npos : end - at_));
      // An unclosed quote takes the rest of the page as the value and leaves the cursor at the
      // end.
      at_ = end == std::string_view::npos ? page_.size() : end + 1;
      return value;
    }
    const std::size_t start = at_;
    while (!AtEnd() && !IsBlank(page_[at_]) && page_[at_] != '>') ++at_;
    return std::string(page_.substr(start, at_ - start));
  }

  // Moves past the next ">" (or to the end).
  void SkipTag() {
    const std::size_t end = page_.find('>', at_);
    at_ = end == std::string_view::npos ? page_.size() : end + 1;
  }

  // Moves past the closing tag of `name`.
  void SkipElement(std::string_view name) {
    const std::size_t close = FindText(page_.substr(at_), "</" + std::string(name));
    // Without a closing tag the cursor goes to the end of the page, and the scan stops.
    at_ = close == std::string_view::npos ? page_.size() : at_ + close;
    SkipTag();
  }

  // Moves to the next "<"; false at the end.
  bool NextTag() {
    const std::size_t open = page_.find('<', at_);
    if (open == std::string_view::npos) return false;
    at_ = open + 1;
    // "<?" and "<!" are stepped over, so "<!DOCTYPE" reads as "DOCTYPE" and "<!--" leaves "--" for
    // the comment check.
    if (Peek() == '?') ++at_;
    if (Peek() == '!') ++at_;
    SkipSpaces();
    return true;
  }

  bool Consume(std::string_view text) {
    // This matches letter case exactly, unlike the name comparisons.
    if (page_.substr(at_, text.size()) != text) return false;
    at_ += text.size();
    return true;
  }

  void SkipComment() {
    const std::size_t end = page_.find("-->", at_);
    at_ = end == std::string_view::npos ? page_.size() : end + 3;
  }

 private:
  std::string_view page_;
  std::size_t at_ = 0;
};

// "name: content content …" of an http-equiv meta tag, or empty.
std::string MetaLine(TTagScanner& scanner) {
  scanner.SkipSpaces();
  // http-equiv must be the first attribute, and its "=" must follow the name directly; otherwise
  // the tag yields nothing.
  if (!SameText(scanner.Name(), "HTTP-EQUIV") || !scanner.Consume("=")) return {};
  std::string line = scanner.Value() + ":";
  while (true) {
    scanner.SkipSpaces();
    if (scanner.AtEnd() || scanner.Consume(">") || scanner.Consume("/>")) return line;
    const std::string attribute = scanner.Name();
    // An empty name comes only from a stray "=", which no name can start with; the rest of the tag
    // is skipped.
    if (attribute.empty()) {
      scanner.SkipTag();
      return line;
    }
    scanner.SkipSpaces();
    std::string value;
    if (scanner.Consume("=")) {
      scanner.SkipSpaces();
      value = scanner.Value();
    }
    // Every attribute is read so that the cursor passes its value, but only CONTENT adds to the
    // line. So '<meta http-equiv="Refresh" content="5">' yields "Refresh: 5". An attribute without
    // "=" adds an empty value.
    if (SameText(attribute, "CONTENT")) line += " " + value;
  }
}

}  // namespace

void ScanMetaTags(std::string_view page, TKvHeaderList& lines) {
  enum class TPart { BeforeHtml, BeforeHead, Head } part = TPart::BeforeHtml;
  TTagScanner scanner(page);
  while (scanner.NextTag()) {
    // Comments are checked before any name in every state, so a commented-out tag never changes
    // the state.
    if (scanner.Consume("--")) {
      scanner.SkipComment();
      continue;
    }
    const std::string name = scanner.Name();
    switch (part) {
      case TPart::BeforeHtml:
        // A page with no HTML tag yields no lines.
        if (SameText(name, "HTML")) part = TPart::BeforeHead;
        scanner.SkipTag();
        break;
      case TPart::BeforeHead:
        // A title or a body before any head part means there is none.
        if (SameText(name, "TITLE") || SameText(name, "BODY")) return;
        if (SameText(name, "HEAD")) part = TPart::Head;
        scanner.SkipTag();
        break;
      case TPart::Head:
        if (SameText(name, "TITLE") || SameText(name, "SCRIPT")) {
          scanner.SkipElement(name);
        } else if (SameText(name, "META")) {
          if (std::string line = MetaLine(scanner); !line.empty()) lines.Add(std::move(line));
        } else {
          scanner.SkipTag();
        }
        break;
    }
  }
}
