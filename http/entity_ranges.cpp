/*
 * Renders requested ranges as Range header text; ranges with neither a start nor a suffix length
 * are skipped, commas included.
 */
#include "http/entity_ranges.h"

#include "rtl/text.h"

std::string TKvEntityRange::Text() const {
  // A start wins over a suffix length.
  if (StartPos >= 0) return IntToStr(StartPos) + "-" + (EndPos >= 0 ? IntToStr(EndPos) : std::string());
  if (SuffixLength >= 0) return "-" + IntToStr(SuffixLength);
  return std::string();
}

std::string TKvEntityRanges::Text() const {
  std::string joined;
  for (const TKvEntityRange& range : Items) {
    const std::string text = range.Text();
    if (text.empty()) continue;
    if (!joined.empty()) joined += ",";
    joined += text;
  }
  return joined.empty() ? std::string() : Units + "=" + joined;
}
