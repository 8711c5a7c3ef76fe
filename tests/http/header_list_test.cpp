/*
 * Tests TKvHeaderList on both sides: reading, by looking up names and joining continuation lines,
 * and writing, through SetValue, AddValue and the folding of long values. ListOf adds raw lines
 * one at a time, as from a received head. The writing tests compare the raw Lines() to show
 * exactly where lines are placed and how a long value folds at the list's fold width.
 */
#include "http/header_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

TKvHeaderList ListOf(const TLines& lines, std::int32_t foldWidth = TKvHeaderList::kDefaultFoldWidth) {
  TKvHeaderList list(foldWidth);
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// A name is the text before the colon with its blanks kept, so "Content-Type " matches no lookup
// of "Content-Type". A line without a colon has an empty name and the whole line as its value.
// Values are trimmed of blanks and tabs, and lookup ignores case.
TEST(HeaderListReading, NamesCompareWithoutCaseButExactlyAsWritten) {
  const TKvHeaderList list =
      ListOf({"content-length: 12", "Content-Type : text/html", "NoColon", "ETag:\t\"x\"  "});
  EXPECT_EQ(list.ValueOf("Content-Length"), "12");
  EXPECT_EQ(list.NameAt(1), "Content-Type ");
  EXPECT_FALSE(list.IndexOfName("Content-Type"));
  EXPECT_EQ(list.ValueOf("Content-Type"), "");
  EXPECT_EQ(list.NameAt(2), "");
  EXPECT_EQ(list.ValueAt(2), "NoColon");
  EXPECT_EQ(list.ValueOf("etag"), "\"x\"");
  EXPECT_EQ(list.IndexOfName("ETAG"), 3u);
}

// A line starting with a blank or tab continues the one before it. Each piece is trimmed and
// joined with one space, and pieces trimmed to nothing (blank, tab, \x01, \r) add nothing. That is
// how "Empty:" ends up with just "f".
TEST(HeaderListReading, ContinuationLinesJoinWithOneSpace) {
  const TKvHeaderList list =
      ListOf({"X-Long: a,  ", "\tb", "   c  ", "\t", "\td", "Next: e", "Empty:", " \x01", "\tf\r "});
  EXPECT_EQ(list.ValueOf("X-Long"), "a, b c d");
  EXPECT_EQ(list.ValueOf("Next"), "e");
  EXPECT_EQ(list.ValueOf("Empty"), "f");
}

// A leading blank makes " Set-Cookie: fake" part of the first value, and the trailing blank in
// "Set-Cookie " keeps the last line out.
TEST(HeaderListReading, RepeatedNamesAndContinuationsThatLookLikeLines) {
  const TKvHeaderList list =
      ListOf({"Set-Cookie: a=1", " Set-Cookie: fake", "Server: x", "set-cookie: b=2", "Set-Cookie : no"});
  EXPECT_EQ(list.ValueOf("Set-Cookie"), "a=1 Set-Cookie: fake");
  TKvHeaderList values;
  list.AllValuesOf("Set-Cookie", values);
  EXPECT_EQ(values.Lines(), (TLines{"a=1 Set-Cookie: fake", "b=2"}));
  // A name with no lines leaves `values` as it was.
  list.AllValuesOf("Missing", values);
  EXPECT_EQ(values.Count(), 2u);
}

// The name matches without case, but the new line is written with the name as given ("b"). The old
// line's continuations go with it, and a name not present is appended at the end.
TEST(HeaderListWriting, SetValueReplacesInPlaceAndDropsContinuations) {
  TKvHeaderList list = ListOf({"A: 1", "B: 2", " more", "\tand more", "C: 3"});
  list.SetValue("b", "x");
  EXPECT_EQ(list.Lines(), (TLines{"A: 1", "b: x", "C: 3"}));
  list.SetValue("D", "4");
  EXPECT_EQ(list.Lines(), (TLines{"A: 1", "b: x", "C: 3", "D: 4"}));
}

// Only the first line under the name and its continuation go; the later "A: again" stays. A
// missing name changes nothing.
TEST(HeaderListWriting, EmptyValueRemovesTheLineWithItsContinuations) {
  TKvHeaderList list = ListOf({"A: 1", " more", "B: 2", "A: again"});
  list.SetValue("A", "");
  EXPECT_EQ(list.Lines(), (TLines{"B: 2", "A: again"}));
  list.SetValue("Missing", "");
  EXPECT_EQ(list.Lines(), (TLines{"B: 2", "A: again"}));
}

// AddValue never merges with an existing line, and an empty name or empty value adds no line at
// all.
TEST(HeaderListWriting, AddValueAppendsWithoutLooking) {
  TKvHeaderList list = ListOf({"Cookie: a=1"});
  list.AddValue("Cookie", "b=2");
  list.AddValue("", "x");
  list.AddValue("Cookie", "");
  EXPECT_EQ(list.Lines(), (TLines{"Cookie: a=1", "Cookie: b=2"}));
}

struct TFoldCase {
  const char* name;
  std::int32_t width;
  std::string value;
  TLines lines;
};

// The value breaks at blanks or after commas, outside double quotes, at the last point that keeps
// a line within the width. When no point fits, it breaks at the first point after it, or not at
// all. Each new line starts with one blank, and runs of blanks between pieces collapse.
TEST(HeaderListWriting, LongLinesFoldAtTheWidth) {
  const TFoldCase cases[] = {
      {"fits", 30, "aaaa bbbb", {"X: aaaa bbbb"}},
      {"last blank within the width", 20, "aaaa bbbb cccc dddd eeee", {"X: aaaa bbbb cccc", " dddd eeee"}},
      {"piece of exactly the width, comma kept", 11, "aaa,bbb,ccc,ddd", {"X: aaa,bbb,", " ccc,ddd"}},
      {"fold point one past the width", 12, "aaaa bbbb cccc", {"X: aaaa", " bbbb cccc"}},
      {"quoted text stays whole", 20, "a \"b c d e f g h i j\" k", {"X: a", " \"b c d e f g h i j\"", " k"}},
      {"escaped quote inside quotes", 12, "\"a\\\" b c d\" e", {"X:", " \"a\\\" b c d\"", " e"}},
      {"first fold point beyond the width", 8, "abcdefghij klm", {"X:", " abcdefghij", " klm"}},
      {"blanks between pieces collapse", 13, "aaaa bbbb     \t cccc", {"X: aaaa bbbb", " cccc"}},
      {"no fold point at all", 5, "abcdefghij", {"X:", " abcdefghij"}},
  };
  for (const TFoldCase& c : cases) {
    TKvHeaderList list(c.width);
    list.AddValue("X", c.value);
    EXPECT_EQ(list.Lines(), c.lines) << c.name;
    // The leading blank is what makes each folded line read back as a continuation.
    for (std::size_t i = 1; i < list.Count(); ++i) EXPECT_EQ(list[i][0], ' ') << c.name;
  }
}

// Setting a value places every folded line where the old line was, and a later short value
// replaces all of them with a single line.
TEST(HeaderListWriting, FoldedValueReadsBackAndTakesTheOldLinesPlace) {
  TKvHeaderList list = ListOf({"A: 1", "B: 2", "C: 3"}, 20);
  list.SetValue("B", "one two three four five six");
  EXPECT_EQ(list.Lines(), (TLines{"A: 1", "B: one two three", " four five six", "C: 3"}));
  EXPECT_EQ(list.ValueOf("B"), "one two three four five six");
  list.SetValue("B", "short");
  EXPECT_EQ(list.Lines(), (TLines{"A: 1", "B: short", "C: 3"}));
}

TEST(HeaderListWriting, NoFoldingWhenSwitchedOff) {
  TKvHeaderList list(5);
  list.FoldLongLines = false;
  list.AddValue("X", "aaaa bbbb cccc");
  EXPECT_EQ(list.Lines(), (TLines{"X: aaaa bbbb cccc"}));
}

}  // namespace
