/*
 * Checks the values that the response, request and meta header records hold after construction,
 * and how FillFromHeaders reads HeaderLines into their typed fields. Fill replaces a record's
 * lines and reparses, so each step sees only its own lines. Even so, a response's CharSet can
 * carry over from the step before. Dates are TDateTime values in days, compared against Now()
 * around each fill.
 */
#include "http/response_header_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/meta_http_equiv.h"
#include "http/request_header_info.h"
#include "tests/fixtures/time_zone.h"

namespace {

// TDateTime counts days, so a second is 1/86400 of one.
constexpr double kOneSecond = 1.0 / 86400.0;

// Works for any record with HeaderLines and FillFromHeaders. Both the response and the meta record
// are filled this way.
template <typename Record>
void Fill(Record& record, const std::vector<std::string>& lines) {
  record.HeaderLines.Clear();
  for (const std::string& line : lines) record.HeaderLines.Add(line);
  record.FillFromHeaders();
}

TEST(HeaderRecords, ValuesAfterConstruction) {
  const TKvResponseHeaderInfo response;
  EXPECT_EQ(response.ContentType, "text/html");
  EXPECT_EQ(response.CharSet, "ISO-8859-1");
  EXPECT_EQ(response.ContentLength(), -1);
  EXPECT_FALSE(response.ContentLengthKnown());
  EXPECT_EQ(response.ContentRangeStart, -1);
  EXPECT_EQ(response.ContentRangeEnd, -1);
  EXPECT_EQ(response.ContentRangeInstanceLength, -1);
  EXPECT_EQ(response.Date, 0.0);
  // Parsed header lines fold at 1024 characters, custom headers at 78.
  EXPECT_EQ(response.HeaderLines.FoldWidth, 1024);
  EXPECT_EQ(response.CustomHeaders.FoldWidth, 78);
  EXPECT_TRUE(response.WWWAuthenticate.Empty());

  const TKvRequestHeaderInfo request;
  EXPECT_EQ(request.Accept, "text/html, */*");
  EXPECT_EQ(request.UserAgent, "Mozilla/3.0 (compatible; KORVEL Updater)");
  EXPECT_EQ(request.AcceptEncoding, "");
  EXPECT_EQ(request.Ranges.Units, "bytes");
  EXPECT_TRUE(request.Ranges.Items.empty());
  EXPECT_FALSE(request.BasicAuthentication);
  EXPECT_EQ(request.Authenticator, nullptr);
  EXPECT_EQ(request.ContentType, "");
  EXPECT_EQ(request.CharSet, "");
  EXPECT_EQ(request.ContentLength(), -1);

  const TKvMetaHTTPEquiv meta;
  EXPECT_EQ(meta.ContentType, "");
  EXPECT_EQ(meta.CharSet, "");
}

// One response is reused, so each step starts from the previous CharSet. A text type with no
// charset gets ISO-8859-1, while other types keep what was there. Names match in any case. Spaces
// are trimmed, quotes come off the charset, and the charset parameter is removed while the others
// are joined with "; ". Quoted semicolons do not split parameters. No Content-Type line empties
// both fields.
TEST(FillFromHeaders, ContentTypeAndCharSet) {
  struct {
    std::vector<std::string> lines;
    const char* contentType;
    const char* charSet;
  } const steps[] = {
      {{"Content-Type: text/plain"}, "text/plain", "ISO-8859-1"},
      {{"Content-Type: text/html;charset=utf-8"}, "text/html", "utf-8"},
      {{"Content-Type: application/octet-stream"}, "application/octet-stream", "utf-8"},
      {{"content-type:  TEXT/HTML ; Charset=\"windows-1252\"; level=1"},
       "TEXT/HTML; level=1",
       "windows-1252"},
      {{"Content-Type: multipart/mixed; boundary=\"a;b c\"; x"},
       "multipart/mixed; boundary=\"a;b c\"; x",
       "windows-1252"},
      {{}, "", ""},
      {{"Content-Type: image/png"}, "image/png", ""},
      {{"Content-Type: text/html; charset=utf-8"}, "text/html", "utf-8"},
      // An empty charset is a charset: no default applies, the known one stays.
      {{"Content-Type: text/plain; charset="}, "text/plain", "utf-8"},
  };
  TKvResponseHeaderInfo response;
  for (const auto& step : steps) {
    Fill(response, step.lines);
    EXPECT_EQ(response.ContentType, step.contentType);
    EXPECT_EQ(response.CharSet, step.charSet) << step.contentType;
  }
}

// The value must be digits only. A trailing "abc", an empty value or a space before the colon
// leaves the length -1 and unknown.
TEST(FillFromHeaders, ContentLength) {
  struct {
    std::vector<std::string> lines;
    std::int64_t length;
    bool known;
  } const cases[] = {
      {{"Content-Length: 1234"}, 1234, true}, {{"content-length: 0"}, 0, true},
      {{"Content-Length: 12abc"}, -1, false}, {{"Content-Length: "}, -1, false},
      {{"Content-Length : 5"}, -1, false},    {{}, -1, false},
  };
  TKvResponseHeaderInfo response;
  for (const auto& c : cases) {
    Fill(response, c.lines);
    EXPECT_EQ(response.ContentLength(), c.length) << c.lines.size();
    EXPECT_EQ(response.ContentLengthKnown(), c.known) << c.length;
  }
  // Known means a length of zero or more, and setting -1 makes it unknown again.
  response.SetContentLength(0);
  EXPECT_TRUE(response.ContentLengthKnown());
  response.SetContentLength(-1);
  EXPECT_FALSE(response.ContentLengthKnown());
}

TEST(FillFromHeaders, ContentRange) {
  TKvResponseHeaderInfo response;
  Fill(response, {"Content-Range: bytes 0-499/1234"});
  EXPECT_EQ(response.ContentRangeUnits, "bytes");
  EXPECT_EQ(response.ContentRangeStart, 0);
  EXPECT_EQ(response.ContentRangeEnd, 499);
  EXPECT_EQ(response.ContentRangeInstanceLength, 1234);
  // "*" has no range, so start and end are -1 while the instance length is still read.
  Fill(response, {"Content-Range: bytes */1234"});
  EXPECT_EQ(response.ContentRangeUnits, "bytes");
  EXPECT_EQ(response.ContentRangeStart, -1);
  EXPECT_EQ(response.ContentRangeEnd, -1);
  EXPECT_EQ(response.ContentRangeInstanceLength, 1234);
  Fill(response, {});
  EXPECT_EQ(response.ContentRangeUnits, "");
  EXPECT_EQ(response.ContentRangeInstanceLength, -1);
}

TEST(FillFromHeaders, DatesAndExpiry) {
  // UTC0 makes the local time equal GMT, so the parsed dates compare directly with EncodeDate.
  const TScopedTimeZone zone("UTC0");
  TKvResponseHeaderInfo response;

  TDateTime before = Now();
  Fill(response, {"Expires: 0", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"});
  TDateTime after = Now();
  EXPECT_GE(response.Date, before);  // no "Date" line: now
  EXPECT_LE(response.Date, after);
  EXPECT_GE(response.Expires, before);
  EXPECT_LE(response.Expires, after);
  EXPECT_DOUBLE_EQ(response.LastModified, EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0));

  before = Now();
  // A numeric Expires counts seconds from now: 3600 means one hour after fill time, within a
  // millisecond either way.
  Fill(response, {"Expires: 3600", "Date: Sun, 06 Nov 1994 08:49:37 GMT"});
  after = Now();
  EXPECT_GE(response.Expires, before + 3600 * kOneSecond - kOneSecond / 1000);
  EXPECT_LE(response.Expires, after + 3600 * kOneSecond + kOneSecond / 1000);
  EXPECT_DOUBLE_EQ(response.Date, EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0));
  // LastModified is absent here, so it is reset to zero.
  EXPECT_EQ(response.LastModified, 0.0);

  Fill(response, {"Expires: -1", "Date: not a date"});
  // A negative Expires gives zero.
  EXPECT_EQ(response.Expires, 0.0);
  EXPECT_EQ(response.Date, 0.0);  // present but unreadable: no time, not now

  Fill(response, {"Expires: Sun, 06 Nov 1994 08:49:37 GMT"});
  EXPECT_DOUBLE_EQ(response.Expires, EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 0));
}

// A line that starts with a tab continues the previous one and is joined to it with a single
// space. Each WWW-Authenticate line is a separate challenge entry.
TEST(FillFromHeaders, TextFieldsAndChallengeLists) {
  TKvResponseHeaderInfo response;
  Fill(response,
       {"Location: /new", "Server: nginx", "Connection: keep-alive", "Transfer-Encoding: chunked",
        "WWW-Authenticate: Basic realm=\"a\"", "WWW-Authenticate: Digest realm=\"b\",", "\tnonce=\"1\"",
        "Proxy-Authenticate: Basic", "Accept-Ranges: bytes", "Cache-control: no-cache", "ETag: \"e\""});
  EXPECT_EQ(response.Location, "/new");
  EXPECT_EQ(response.Server, "nginx");
  EXPECT_EQ(response.Connection, "keep-alive");
  EXPECT_EQ(response.TransferEncoding, "chunked");
  EXPECT_EQ(response.WWWAuthenticate.Lines(),
            (std::vector<std::string>{"Basic realm=\"a\"", "Digest realm=\"b\", nonce=\"1\""}));
  EXPECT_EQ(response.ProxyAuthenticate.Lines(), (std::vector<std::string>{"Basic"}));
  EXPECT_EQ(response.AcceptRanges, "bytes");
  EXPECT_EQ(response.CacheControl, "no-cache");
  EXPECT_EQ(response.ETag, "\"e\"");

  // Fields with no line in the new fill are cleared, and the challenge lists are emptied.
  Fill(response, {"Content-Length: 3"});
  EXPECT_EQ(response.Location, "");
  EXPECT_EQ(response.Connection, "");
  EXPECT_TRUE(response.WWWAuthenticate.Empty());
  EXPECT_TRUE(response.ProxyAuthenticate.Empty());
}

TEST(FillFromHeaders, MetaRecordReadsTheEntityLines) {
  TKvMetaHTTPEquiv meta;
  // The meta record also splits the charset out of Content-Type.
  Fill(meta, {"Content-Type: text/html; charset=windows-1252", "Pragma: no-cache"});
  EXPECT_EQ(meta.ContentType, "text/html");
  EXPECT_EQ(meta.CharSet, "windows-1252");
  EXPECT_EQ(meta.Pragma, "no-cache");
}

}  // namespace
