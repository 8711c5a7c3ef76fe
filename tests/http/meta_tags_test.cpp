/*
 * Tests ScanMetaTags, which reads meta http-equiv tags from an HTML page and adds each one to a
 * header list as a "Name: content" line.
 */
#include "http/meta_tags.h"

#include <gtest/gtest.h>

namespace {

// Per these cases, scanning needs an opening html tag, and a title before the head, or a body,
// ends it. The contents of title, script and comments are skipped. http-equiv must be the first
// attribute, with '=' right after it. Repeated content values are joined with a blank, and a
// missing content gives "Name:".
TEST(MetaTags, OnlyHttpEquivTagsOfTheHeadPartCount) {
  struct {
    const char* name;
    const char* page;
    std::vector<std::string> lines;
  } const cases[] = {
      {"OneTag",
       "<html><head><meta http-equiv=\"Set-Cookie\" content=\"a=b\"></head></html>",
       {"Set-Cookie: a=b"}},
      {"QuotesAndBareValues",
       "<HTML><HEAD><META HTTP-EQUIV='Refresh' CONTENT=5 /><META http-equiv=X content=\"1\" content='2'>",
       {"Refresh: 5", "X: 1 2"}},
      {"NoHtmlTagNoLines", "<head><meta http-equiv=\"A\" content=\"b\"></head>", {}},
      {"ATitleBeforeTheHead", "<html><title>t</title><head><meta http-equiv=\"A\" content=\"b\"></head>", {}},
      {"ABodyEndsTheScan", "<html><body><meta http-equiv=\"A\" content=\"b\"></body>", {}},
      {"TitlesAndScriptsAreSkipped",
       "<html><head><title><meta http-equiv=\"T\" content=\"x\"></title><script>if (a<b) x=\"<meta "
       "http-equiv='S' content='y'>\"</script><meta http-equiv=\"A\" content=\"b\"></head>",
       {"A: b"}},
      {"CommentsAreSkipped",
       "<!-- <html> --><html><!-- <head> --><head><meta http-equiv=\"A\" content=\"b\">",
       {"A: b"}},
      {"FirstAttributeMustBeHttpEquiv", "<html><head><meta name=\"x\" http-equiv=\"A\" content=\"b\">", {}},
      {"EqualsMustFollowDirectly", "<html><head><meta http-equiv = \"A\" content=\"b\">", {}},
      {"TheHeadLastsToTheEnd", "<html><head></head><body><meta http-equiv=\"A\" content=\"b\">", {"A: b"}},
      {"WithoutContent", "<html><head><meta http-equiv=\"Pragma\">", {"Pragma:"}},
  };
  for (const auto& c : cases) {
    TKvHeaderList lines;
    ScanMetaTags(c.page, lines);
    EXPECT_EQ(lines.Lines(), c.lines) << c.name;
  }
}

}  // namespace
