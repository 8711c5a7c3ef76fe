/*
 * Checks ComposeHeaderLines, which rebuilds HeaderLines from the request record's fields in a
 * fixed order. Its two arguments become the Authorization and Proxy-Authorization values, and an
 * empty string leaves that line out. Custom headers go in the middle of the list. A custom name
 * that matches a field, in any case, takes the field's value. Values too long for one line are
 * folded.
 */
#include "http/request_header_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/time_zone.h"

namespace {

using TLines = std::vector<std::string>;

// The request record as the client holds it for the program's first GET.
void PrepareProgramGet(TKvRequestHeaderInfo& request) {
  request.Host = "www.korvel.dk";
  // The record's AcceptEncoding defaults to empty, so this mirrors the client setting identity.
  request.AcceptEncoding = "identity";
}

TEST(RequestHeaderLines, ProgramGet) {
  TKvRequestHeaderInfo request;
  PrepareProgramGet(request);
  request.ComposeHeaderLines("", "");
  EXPECT_EQ(request.HeaderLines.Lines(),
            (TLines{"Host: www.korvel.dk", "Accept: text/html, */*", "Accept-Encoding: identity",
                    "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)"}));
  request.ComposeHeaderLines("", "");
  EXPECT_EQ(request.HeaderLines.Count(), 4u);  // rebuilt from empty, not appended
}

TEST(RequestHeaderLines, EveryRowInItsPlace) {
  // CET-1 puts local time one hour ahead of GMT, so 09:49:37 local is sent as 08:49:37 GMT.
  const TScopedTimeZone zone("CET-1");
  TKvRequestHeaderInfo request;
  PrepareProgramGet(request);
  request.Connection = "keep-alive";
  // CharSet replaces the charset parameter in place, and format=flowed keeps its position after
  // it.
  request.ContentType = "text/plain; charset=x; format=flowed";
  request.CharSet = "utf-8";
  request.SetContentLength(12);
  request.Pragma = "no-cache";
  request.ProxyConnection = "keep-alive";
  request.Referer = "http://a/";
  // Each item is start, end and suffix length, with -1 meaning absent. They give 0-499, 500- and
  // -100.
  request.Ranges.Items = {{0, 499, -1}, {500, -1, -1}, {-1, -1, 100}};
  request.LastModified = EncodeDate(1994, 11, 6) + EncodeTime(9, 49, 37, 0);  // local, one hour east
  request.MethodOverride = "PUT";
  request.ComposeHeaderLines("Basic dTpw", "Basic cHU6cHA=");
  // General and entity lines come first, then Host through Range and If-Modified-Since, and the
  // two credential lines bracket X-HTTP-Method-Override.
  EXPECT_EQ(
      request.HeaderLines.Lines(),
      (TLines{"Connection: keep-alive", "Content-Type: text/plain; charset=utf-8; format=flowed",
              "Content-Length: 12", "Pragma: no-cache", "Proxy-Connection: keep-alive", "Host: www.korvel.dk",
              "Accept: text/html, */*", "Accept-Encoding: identity", "Referer: http://a/",
              "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)", "Range: bytes=0-499,500-,-100",
              "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT", "Authorization: Basic dTpw",
              "X-HTTP-Method-Override: PUT", "Proxy-Authorization: Basic cHU6cHA="}));
}

TEST(RequestHeaderLines, CharsetParameterFollowsCharSet) {
  TKvRequestHeaderInfo request;
  request.ContentType = "text/plain; charset=old";
  request.ComposeHeaderLines("", "");
  // With CharSet empty, the charset parameter is dropped instead of kept.
  EXPECT_EQ(request.HeaderLines.ValueOf("Content-Type"), "text/plain");
  request.ContentType = "text/plain";
  request.CharSet = "ISO-8859-1";
  request.ComposeHeaderLines("", "");
  EXPECT_EQ(request.HeaderLines.ValueOf("Content-Type"), "text/plain; charset=ISO-8859-1");
}

TEST(RequestHeaderLines, CustomLinesComeBeforeTheRequestLinesAndGiveWayToThem) {
  TKvRequestHeaderInfo request;
  PrepareProgramGet(request);
  request.Pragma = "no-cache";
  request.CustomHeaders.AddValue("X-Trace", "1");
  request.CustomHeaders.AddValue("host", "custom.example");
  request.CustomHeaders.AddValue("From", "me@example");  // no From of its own: stays
  request.ComposeHeaderLines("", "");
  EXPECT_EQ(request.HeaderLines.Lines(),
            (TLines{"Pragma: no-cache", "X-Trace: 1", "Host: www.korvel.dk", "From: me@example",
                    "Accept: text/html, */*", "Accept-Encoding: identity",
                    "User-Agent: Mozilla/3.0 (compatible; KORVEL Updater)"}));
}

TEST(RequestHeaderLines, ValueLongerThan1024Folds) {
  TKvRequestHeaderInfo request;
  PrepareProgramGet(request);
  std::string longAgent;
  // About 300 words of six or seven characters each, well over 2048 in total, so the value needs
  // three lines.
  for (int i = 0; i < 300; ++i) longAgent += "word" + std::to_string(i) + " ";
  longAgent.pop_back();
  ASSERT_GT(longAgent.size(), 2048u);
  request.UserAgent = longAgent;
  request.ComposeHeaderLines("", "");
  const TKvHeaderList& lines = request.HeaderLines;
  const std::size_t first = *lines.IndexOfName("User-Agent");
  // User-Agent is the last line here, so exactly three lines, from it to the end, hold the folded
  // value.
  ASSERT_EQ(lines.Count(), first + 3);
  for (std::size_t i = first; i < lines.Count(); ++i) {
    EXPECT_LE(lines[i].size(), 1024u);
    // Only the continuation lines start with a space.
    EXPECT_EQ(lines[i][0] == ' ', i > first);
  }
  // ValueOf joins the folded lines back into the original value.
  EXPECT_EQ(lines.ValueOf("User-Agent"), longAgent);
}

}  // namespace
