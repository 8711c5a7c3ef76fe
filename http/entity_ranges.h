#pragma once
// The byte ranges a request asks for, and their text "bytes=0-499,-100".

#include <cstdint>
#include <string>
#include <vector>

struct TKvEntityRange {
  std::int64_t StartPos = -1;
  std::int64_t EndPos = -1;
  std::int64_t SuffixLength = -1;

  // "start-end", "start-" or "-suffix"; empty when neither a start nor a
  // suffix length is set.
  std::string Text() const;
};

struct TKvEntityRanges {
  std::string Units = "bytes";
  std::vector<TKvEntityRange> Items;

  // The units, "=" and the ranges joined by ","; empty when no range has a
  // text.
  std::string Text() const;
};
