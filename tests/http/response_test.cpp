#include <gtest/gtest.h>

#include "http/http_exceptions.h"
#include "net/io_handler.h"
#include "net/transport_exceptions.h"
#include "rtl/buffered_file_stream.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"
#include "tests/fixtures/work_log.h"
#include "tests/http/http_fixture.h"

namespace {

std::string Text(TMemoryStream& stream) {
  return std::string(stream.Memory(), static_cast<std::size_t>(stream.Size()));
}

TEST(StatusCode, IsTheNumberAfterTheFirstSpace) {
  TKvHTTP client;
  struct {
    const char* line;
    std::int32_t code;
  } const cases[] = {
      {"HTTP/1.1 200 OK", 200}, {"HTTP/1.0  404  Not Found", 404},
      {"HTTP/1.1", -1},         {"", -1},
      {"HTTP/1.1 2OO OK", -1},  {"HTTP/1.1 500", 500},
      {"HTTP/1.1 -1 odd", -1},  {"HTTP/1.1 99999 big", 99999},
  };
  for (const auto& c : cases) {
    client.Response().StatusLine = c.line;
    EXPECT_EQ(client.Response().StatusCode(), c.code) << '"' << c.line << '"';
  }
}

struct TReadCase {
  const char* name;
  std::string response;  // what the server sends, then it closes
  std::string body;
  std::vector<std::string> events;  // exact when the response arrives whole
  std::function<void(TKvHTTP&)> check;
};

// The script that reads the request, feeds the response and closes.
TServerScript Serving(TServerScript feed) {
  feed.insert(feed.begin(), TServerStep::ReadRequest());
  feed.push_back(TServerStep::Close());
  return feed;
}

TEST_F(HttpTest, ReadsResponsesHoweverTheBytesArrive) {
  const std::string chunk(26, 'c');
  const std::vector<TReadCase> cases = {
      {"Counted", Reply("200 OK", "", "hello"), "hello", {"begin read 5", "work read 5", "end read"}, {}},
      {"InterimHeadFirst",
       "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\n" + Reply("200 OK", "", "ok"),
       "ok",
       {"begin read 2", "work read 2", "end read"},
       [](TKvHTTP& client) {
         EXPECT_EQ(client.Response().StatusLine, "HTTP/1.1 200 OK");
         EXPECT_EQ(client.Response().HeaderLines.ValueOf("X-Interim"), "");
       }},
      {"EveryInterimHeadButASwitch",
       "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n" +
           Reply("200 OK", "", "ok"),
       "ok",
       {"begin read 2", "work read 2", "end read"},
       [](TKvHTTP& client) { EXPECT_EQ(client.Response().StatusLine, "HTTP/1.1 200 OK"); }},
      {"RepeatedEqualLengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 03\r\n\r\nabcdef",
       "abc",
       {"begin read 3", "work read 3", "end read"},
       {}},
      {"LowerCaseLength",
       "HTTP/1.1 200 OK\r\ncontent-length: 3\r\n\r\nabcdef",
       "abc",
       {"begin read 3", "work read 3", "end read"},
       {}},
      {"AListOfEqualLengths",
       "HTTP/1.1 200 OK\r\nContent-Length: 3, 3\r\n\r\nabcdef",
       "abc",
       {"begin read 3", "work read 3", "end read"},
       {}},
      // A server may end a body with a line end more than it says.
      {"AnEmptyLineBeforeTheStatusLine",
       "\r\n" + Reply("200 OK", "", "hello"),
       "hello",
       {"begin read 5", "work read 5", "end read"},
       {}},
      {"LengthZeroReadsNothing", Reply("200 OK", "", "") + "junk", "", {}, {}},
      {"UntilClose",
       Reply("200 OK", "", "to the end", false),
       "to the end",
       {"begin read 0", "work read 10", "end read"},
       {}},
      {"ChunkedWithExtensionsCapitalsAndTrailer",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1A;name=value\r\n" + chunk +
           "\r\n0\r\nX-Trailer: t\r\nContent-Length: 99\r\n\r\n",
       chunk,
       {"begin read 0", "work read 15", "work read 41", "work read 43", "work read 46", "work read 60",
        "work read 80", "work read 82", "end read"},
       [](TKvHTTP& client) {
         EXPECT_EQ(client.Response().HeaderLines.ValueOf("X-Trailer"), "t");
         EXPECT_EQ(client.Response().ContentLength(), -1);  // a trailer changes no field
       }},
      {"TwoChunksCountTheirFraming",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity, "
       "chunked\r\n\r\na\r\n0123456789\r\nA\r\n9876543210\r\n0\r\n\r\n",
       "01234567899876543210",
       {"begin read 0", "work read 3", "work read 13", "work read 15", "work read 18", "work read 28",
        "work read 30", "work read 33", "work read 35", "end read"},
       {}},
  };
  for (const TReadCase& c : cases) {
    for (auto& [feed, script] : Feeds(c.response)) {
      SCOPED_TRACE(std::string(c.name) + ", " + feed);
      TLoopbackServer server({Serving(script)});
      TKvHTTP client;
      TWorkLog log(client);
      TMemoryStream body;
      client.Download(LoopbackUrl(server.Port(), "/x"), body);
      EXPECT_EQ(Text(body), c.body);
      if (feed == "whole") {
        EXPECT_EQ(log.Events, c.events);
      } else if (!c.events.empty()) {
        EXPECT_EQ(log.Events.front(), c.events.front());
        EXPECT_EQ(log.Events.back(), "end read");
        EXPECT_EQ(log.Events[log.Events.size() - 2], c.events[c.events.size() - 2]);
      }
      if (c.check) c.check(client);
    }
  }
}

struct TStatusCase {
  const char* name;
  std::string response;
  std::int32_t errorCode;  // 0: the download succeeds
  std::string errorBody;
  std::string body;  // what the caller's stream holds after "prefix"
  std::function<void(TKvHTTP&)> check;
};

TEST_F(HttpTest, StatusesDecideTheOutcome) {
  const std::string page = "<html><body>moved</body></html>";
  const std::vector<TStatusCase> cases = {
      {"Ok", Reply("200 OK", "", "body"), 0, "", "body", {}},
      {"NoContentDropsWhatComes", Reply("204 No Content", "", "dropped", false), 0, "", "", {}},
      {"CreatedWithLocation", Reply("201 Created", "Location: /new\r\n", "made"), 0, "", "made", {}},
      {"CreatedWithoutLocation", Reply("201 Created", "", "made"), 0, "", "made", {}},
      {"OkWithLocation", Reply("200 OK", "Location: /elsewhere\r\n", "x"), 200, "x", "", {}},
      {"MovedPermanently", Reply("301 Moved Permanently", "Location: /new\r\n", page), 301, page, "",
       [](TKvHTTP& client) { EXPECT_EQ(client.RedirectsDone, 1); }},
      {"Found", Reply("302 Found", "Location: /new\r\n", page), 302, page, "", {}},
      {"NotModifiedWithoutABodyInTime", "HTTP/1.1 304 Not Modified\r\n\r\n", 304, "", "", {}},
      {"BasicChallenge", Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"korvel\"\r\n", "no"), 401,
       "no", "",
       [](TKvHTTP& client) {
         EXPECT_NE(dynamic_cast<TKvBasicAuthentication*>(client.Request().Authenticator.get()), nullptr);
       }},
      {"UnknownScheme", Reply("401 Unauthorized", "WWW-Authenticate: Secret x=1\r\n", ""), 401, "", "",
       [](TKvHTTP& client) { EXPECT_EQ(client.Request().Authenticator, nullptr); }},
      {"NotFoundInLatin1",
       Reply("404 Not Found", "Content-Type: text/html; charset=ISO-8859-1\r\n",
             "<p>Siden findes ikke: \xe6\xf8\xe5</p>"),
       404,
       "<p>Siden findes ikke: \xc3\xa6\xc3\xb8\xc3\xa5</p>",
       "",
       {}},
      {"UnreadableStatusCode", "HTTP/1.1 2OO OK\r\nContent-Length: 1\r\n\r\nx", -1, "x", "", {}},
      {"SwitchingProtocolsNobodyAskedFor", "HTTP/1.1 101 Switching Protocols\r\n\r\n", 101, "", "", {}},
      // Only a body for the caller must come whole; the close ends any other.
      {"NotFoundCutShort",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 100\r\n\r\npartial",
       404,
       "partial",
       "",
       {}},
      {"NoContentCutShort", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\nabc", 0, "", "", {}},
      {"NotFoundWithItsHeadCutOff", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nServ", 404, "", "", {}},
      {"NotFoundLongerThanMemory",
       "HTTP/1.1 404 Not Found\r\nContent-Length: 100000000000000\r\n\r\npage",
       404,
       "page",
       "",
       {}},
      {"NotFoundChunkedCutShort",
       "HTTP/1.1 404 Not Found\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
       404,
       "hel",
       "",
       {}},
      // Some proxies name the framing once more: it is one framing all the same.
      {"ChunkedNamedTwice",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       0,
       "",
       "abc",
       {}},
      {"ChunkedTwiceInOneLine",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, Chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       0,
       "",
       "abc",
       {}},
  };
  for (const TStatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server(
        {{TServerStep::ReadRequest(), TServerStep::Send(c.response), TServerStep::Close()}});
    TKvHTTP client;
    TMemoryStream body;
    body.WriteBuffer("prefix", 6);
    try {
      client.Download(LoopbackUrl(server.Port(), "/x"), body);
      EXPECT_EQ(c.errorCode, 0) << "no failure";
    } catch (const EKvHTTPProtocolException& failure) {
      EXPECT_EQ(failure.ErrorCode, c.errorCode);
      EXPECT_EQ(failure.Message(), c.response.substr(0, c.response.find("\r\n")));
      EXPECT_EQ(failure.ErrorBody, c.errorBody);
    }
    EXPECT_EQ(Text(body), "prefix" + c.body);  // an error body never reaches the caller's stream
    if (c.check) c.check(client);
  }
}

// The authenticator that a refused challenge leaves stays with the client:
// every later request carries its line, whichever side ends a connection.
TEST(RefusedBasicChallenge, SendsEmptyCredentialsFromThenOn) {
  const std::string challenge = Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n", "");
  struct {
    const char* name;
    std::vector<TServerScript> scripts;
  } const cases[] = {
      {"ClientCloses",
       {{TServerStep::ReadRequest(), TServerStep::Send(challenge), TServerStep::ReadRequest(),
         TServerStep::Send(Reply("200 OK", "Connection: close\r\n", "in")), TServerStep::AwaitClose()},
        Answer({Reply("200 OK", "", "again")})}},
      {"ServerCloses",
       {{TServerStep::ReadRequest(), TServerStep::Send(challenge), TServerStep::ReadRequest(),
         TServerStep::Send(Reply("200 OK", "", "in")), TServerStep::Close()},
        Answer({Reply("200 OK", "", "again")})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server(c.scripts);
    TKvHTTP client;
    const std::string url = LoopbackUrl(server.Port(), "/x");
    TMemoryStream body;
    EXPECT_THROW(client.Download(url, body), EKvHTTPProtocolException);
    client.Download(url, body);
    // The first connection has ended, on whichever side, so the next
    // request goes over another.
    if (client.IsConnected()) client.IOHandler()->WaitForInput(5000);
    ASSERT_FALSE(client.IsConnected());
    client.Download(url, body);
    client.CloseConnection();
    ASSERT_TRUE(server.WaitForFinished(2));
    const std::string first = server.Received(0);
    const std::size_t second = first.find("GET", 1);
    EXPECT_EQ(first.find("Authorization"), first.find("Authorization: Basic Og==\r\n", second));
    EXPECT_NE(server.Received(1).find("Authorization: Basic Og==\r\n"), std::string::npos);
    EXPECT_NE(client.Request().Authenticator, nullptr);
  }
}

// A 204, a 304 and an interim head end with their head, whatever it says
// of a body: the client neither waits for one nor takes the next response
// for it.
TEST_F(HttpTest, ResponsesWithoutABodyKeepTheFraming) {
  const std::string next = Reply("200 OK", "", "next");
  struct {
    const char* name;
    std::string first;
    std::int32_t errorCode;  // of the first download; 0: it succeeds
  } const cases[] = {
      {"NoContentSaysChunked", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n", 0},
      {"NoContentSaysALength", "HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n", 0},
      {"NotModifiedSaysChunked", "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", 304},
      {"NotModifiedSaysALength", "HTTP/1.1 304 Not Modified\r\nContent-Length: 50\r\n\r\n", 304},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The server says nothing more until the next request: a client that
    // waited for a body would wait until the stall limit.
    TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(c.first), TServerStep::ReadRequest(),
                             TServerStep::Send(next), TServerStep::AwaitClose()}});
    TKvHTTP client;
    client.StallLimit = 5000;
    const std::string url = LoopbackUrl(server.Port(), "/x");
    TMemoryStream first;
    try {
      client.Download(url, first);
      EXPECT_EQ(c.errorCode, 0) << "no failure";
    } catch (const EKvHTTPProtocolException& failure) {
      EXPECT_EQ(failure.ErrorCode, c.errorCode);
      EXPECT_EQ(failure.ErrorBody, "");
    }
    EXPECT_EQ(first.Size(), 0);
    TMemoryStream second;
    client.Download(url, second);
    EXPECT_EQ(Text(second), "next");
    client.CloseConnection();
    EXPECT_EQ(server.Connections(), 1);
  }
}

// A connection kept from an earlier response that the server closes (or
// resets) just as the next request arrives: the request goes once more, on
// a new connection, as long as nothing of an answer came. A new connection
// that the server closes, or an answer cut off, still fails.
TEST(ClosedKeptConnection, TheRequestGoesOnceMoreWhereNothingCame) {
  const std::string first = Reply("200 OK", "", "first");
  const std::string second = Reply("200 OK", "", "second");
  struct {
    const char* name;
    std::vector<TServerScript> scripts;
    std::string secondBody;  // empty: the second download fails
    int connections;
  } const cases[] = {
      {"ClosedBeforeAnAnswer",
       {{TServerStep::ReadRequest(), TServerStep::Send(first), TServerStep::ReadRequest(), TServerStep::Close()},
        Answer({second})},
       "second",
       2},
      {"ResetBeforeAnAnswer",
       {{TServerStep::ReadRequest(), TServerStep::Send(first), TServerStep::ReadRequest(), TServerStep::Reset()},
        Answer({second})},
       "second",
       2},
      {"ClosedInsideTheAnswer",
       {{TServerStep::ReadRequest(), TServerStep::Send(first), TServerStep::ReadRequest(),
         TServerStep::Send("HTTP/1.1 2"), TServerStep::Close()},
        Answer({second})},
       "",
       1},
      {"ClosedAgainOnTheNewConnection",
       {{TServerStep::ReadRequest(), TServerStep::Send(first), TServerStep::ReadRequest(), TServerStep::Close()},
        {TServerStep::ReadRequest(), TServerStep::Close()}},
       "",
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server(c.scripts);
    TKvHTTP client;
    const std::string url = LoopbackUrl(server.Port(), "/x");
    TMemoryStream body;
    client.Download(url, body);
    ASSERT_TRUE(client.IsConnected());
    TMemoryStream again;
    if (c.secondBody.empty()) {
      EXPECT_ANY_THROW(client.Download(url, again));
    } else {
      client.Download(url, again);
      EXPECT_EQ(Text(again), c.secondBody);
    }
    client.CloseConnection();
    ASSERT_TRUE(server.WaitForFinished(c.connections));
    EXPECT_EQ(server.Connections(), c.connections);
  }
}

// A request on a new connection that the server closes before answering is
// not sent again.
TEST(ClosedNewConnection, FailsAtOnce) {
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Close()}, Answer({Reply("200 OK", "", "x")})});
  TKvHTTP client;
  TMemoryStream body;
  EXPECT_THROW(client.Download(LoopbackUrl(server.Port(), "/x"), body), EKvConnClosedGracefully);
  EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpTest, KeepAliveVerdicts) {
  struct {
    const char* name;
    TKvHTTPProtocolVersion version;
    std::string headers;
    bool kept;
  } const cases[] = {
      {"Version11WithoutALine", TKvHTTPProtocolVersion::pv1_1, "", true},
      {"Version11Close", TKvHTTPProtocolVersion::pv1_1, "Connection: Close \r\n", false},
      {"Version11ProxyClose", TKvHTTPProtocolVersion::pv1_1, "Proxy-Connection: close\r\n", false},
      {"Version10WithoutALine", TKvHTTPProtocolVersion::pv1_0, "", false},
      {"Version10KeepAlive", TKvHTTPProtocolVersion::pv1_0, "Connection: Keep-Alive\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server({Answer({Reply("200 OK", c.headers, "x")})});
    TKvHTTP client;
    client.ProtocolVersion = c.version;
    TMemoryStream body;
    client.Download(LoopbackUrl(server.Port(), "/x"), body);
    EXPECT_EQ(client.Response().KeepConnection, c.kept);
    EXPECT_EQ(client.IsConnected(), c.kept);
  }
}

struct TFailureCase {
  const char* name;
  TServerScript script;
  std::function<void(const std::exception&)> check;
};

TEST_F(HttpTest, WhatAServerCannotDoToTheClient) {
  std::string manyInterimHeads;
  for (int i = 0; i < 40; ++i) manyInterimHeads += "HTTP/1.1 100 Continue\r\n\r\n";
  std::string hugeHead = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 300; ++i) hugeHead += "X-Filler: " + std::string(1000, 'f') + "\r\n";
  const auto serve = [](const std::string& response) {
    return TServerScript{TServerStep::ReadRequest(), TServerStep::Send(response), TServerStep::Close()};
  };
  const std::vector<TFailureCase> cases = {
      // The lines before the close make the head; the unended rest of a
      // line is no body, and a head cut off is no file.
      {"HeadCutOff",
       {TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nServer: x"),
        TServerStep::Close()},
       Is<EKvConnClosedGracefully>("Connection Closed Gracefully.")},
      {"CountedBodyCutShort",
       {TServerStep::ReadRequest(),
        TServerStep::Send(Reply("200 OK", "Content-Length: 10\r\n", "abc", false)), TServerStep::Close()},
       Is<EKvConnClosedGracefully>("Connection Closed Gracefully.")},
      {"ChunkSizeNotHexadecimal",
       {TServerStep::ReadRequest(),
        TServerStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\nxyz\r\n\r\n"),
        TServerStep::Close()},
       Is<EKvInvalidChunkSize>("Invalid chunk size.")},
      {"ChunkDataPastItsSize",
       serve("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhello\r\n0\r\n\r\n"),
       Is<EKvInvalidChunkSize>("Invalid chunk size.")},
      {"LengthsThatDisagree", serve("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nhello"),
       Is<EKvConflictingContentLength>("Conflicting content lengths.")},
      // A length that is not one decimal number, or a name that one reader
      // takes for "Content-Length" or "Transfer-Encoding" and another does
      // not, leaves the body's end in doubt; read to the close, a body cut
      // short would pass for whole.
      {"AListOfEqualLengthsCutShort", serve("HTTP/1.1 200 OK\r\nContent-Length: 10, 10\r\n\r\nabc"),
       Is<EKvConnClosedGracefully>("Connection Closed Gracefully.")},
      {"ALengthThatIsNoNumber", serve("HTTP/1.1 200 OK\r\nContent-Length: 1048576x\r\n\r\nhello"),
       Is<EKvInvalidContentLength>("Invalid content length.")},
      {"ANegativeLength", serve("HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\nhello"),
       Is<EKvInvalidContentLength>("Invalid content length.")},
      {"ABlankBeforeTheColon",
       serve("HTTP/1.1 200 OK\r\nTransfer-Encoding : chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"),
       Is<EKvInvalidHeaderLine>("Invalid header line: \"Transfer-Encoding : chunked\"")},
      // Whatever answers without an HTTP/1 status line is no HTTP server.
      {"AnotherProtocolsFirstLine", serve("garbage 200 whatever\r\nContent-Length: 1\r\n\r\nx"),
       Is<EKvNotAnHTTPResponse>("Not an HTTP response: \"garbage 200 whatever\"")},
      {"TwoEmptyLinesBeforeTheStatusLine", serve("\r\n\r\n" + Reply("200 OK", "", "x")),
       Is<EKvNotAnHTTPResponse>("Not an HTTP response: \"\"")},
      {"ControlBytesQuoted", serve(std::string("\x16\x03\x01\x02\0\x01 TLS\r\n", 13)),
       Is<EKvNotAnHTTPResponse>("Not an HTTP response: \"\\x16\\x03\\x01\\x02\\x00\\x01 TLS\"")},
      {"ACodingBeforeTheChunks",
       serve("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"),
       Is<EKvUnsupportedTransferCoding>("Unsupported transfer coding.")},
      {"AnUnknownCoding", serve("HTTP/1.1 200 OK\r\nTransfer-Encoding: x-scramble\r\n\r\nabc"),
       Is<EKvUnsupportedTransferCoding>("Unsupported transfer coding.")},
      {"ChunkSizeOf2To31",
       {TServerStep::ReadRequest(),
        TServerStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n80000000\r\nabc"),
        TServerStep::Close()},
       Is<EKvInvalidChunkSize>("Invalid chunk size.")},
      {"HeadBeyondItsBound",
       {TServerStep::ReadRequest(), TServerStep::Send(hugeHead), TServerStep::AwaitClose()},
       Is<EKvResponseHeadTooLarge>("Response head too large.")},
      {"EndlessInterimHeads",
       {TServerStep::ReadRequest(), TServerStep::Send(manyInterimHeads), TServerStep::AwaitClose()},
       Is<EKvTooManyInterimResponses>("Too many interim responses.")},
      {"StalledServer",
       {TServerStep::ReadRequest(),
        TServerStep::Send(Reply("200 OK", "Content-Length: 10\r\n", "abc", false)),
        TServerStep::AwaitClose()},
       Is<EKvReadTimeout>("Read timed out.")},
      {"LengthBeyondMemory",
       {TServerStep::ReadRequest(),
        TServerStep::Send(Reply("200 OK", "Content-Length: 4611686018427387904\r\n", "", false)),
        TServerStep::AwaitClose()},
       Is<EStreamError>("Out of memory while expanding memory stream")},
  };
  for (const TFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server({c.script});
    TKvHTTP client;
    client.StallLimit = 200;
    TMemoryStream body;
    ExpectFailure<std::exception>([&] { client.Download(LoopbackUrl(server.Port(), "/x"), body); }, c.check);
    // The socket is closed: what is left of the response cannot be taken
    // for the next one.
    EXPECT_TRUE(client.IOHandler() == nullptr || !client.IOHandler()->IsOpen());
    EXPECT_EQ(client.ReadTimeout(), -1) << "the stall limit is the transport's own";
  }
}

// The client takes no body larger than it is told to, whatever the
// framing: an announced one fails before a byte of it is read, any other
// as soon as it passes the size. One of the size itself is whole.
TEST_F(HttpTest, ABodyLargerThanTheClientTakesFails) {
  constexpr std::int64_t kMost = 100000;
  const std::string most(kMost, 'm');
  const std::string endlessChunks = "1000\r\n" + std::string(4096, 'c') + "\r\n";
  struct {
    const char* name;
    TServerScript script;
    std::string body;  // empty: the download fails
  } const cases[] = {
      {"AnnouncedLarger",
       {TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10737418240\r\n\r\n"),
        TServerStep::SendEndlessly(std::string(65536, 'x'))}},
      {"ChunkedWithoutEnd",
       {TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
        TServerStep::SendEndlessly(endlessChunks)}},
      {"UntilACloseThatNeverComes",
       {TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\n\r\n"),
        TServerStep::SendEndlessly(std::string(65536, 'x'))}},
      {"AnnouncedOfTheSize", Serving({TServerStep::Send(Reply("200 OK", "", most))}), most},
      {"ChunkedOfTheSize",
       Serving({TServerStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n186a0\r\n" + most +
                                  "\r\n0\r\n\r\n")}),
       most},
      {"UntilTheCloseOfTheSize", Serving({TServerStep::Send(Reply("200 OK", "", most, false))}), most},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server({c.script});
    TKvHTTP client;
    client.MaxBodySize = kMost;
    TWorkLog log(client);
    TMemoryStream body;
    if (c.body.empty()) {
      ExpectFailure<EKvResponseBodyTooLarge>([&] { client.Download(LoopbackUrl(server.Port(), "/x"), body); },
                                             "Response body too large.");
      EXPECT_LE(body.Size(), kMost);
      if (std::string_view(c.name).starts_with("Announced")) {
        EXPECT_TRUE(log.Events.empty());
      }
    } else {
      client.Download(LoopbackUrl(server.Port(), "/x"), body);
      EXPECT_EQ(Text(body), c.body);
    }
  }
}

// A refused response's page is kept for the report as far as it goes
// within a bound: a page without end is no way to fill the memory.
TEST_F(HttpTest, TheReportKeepsTheStartOfAnEndlessErrorPage) {
  Serve({{TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 404 Not Found\r\n\r\n"),
          TServerStep::SendEndlessly(std::string(65536, 'e'))}});
  TMemoryStream body;
  ExpectFailure<EKvHTTPProtocolException>([&] { client_.Download(Url("/x"), body); },
                                          [](const EKvHTTPProtocolException& failure) {
                                            EXPECT_EQ(failure.ErrorCode, 404);
                                            EXPECT_EQ(failure.ErrorBody.size(), 1u << 20);
                                            EXPECT_EQ(failure.ErrorBody.find_first_not_of('e'), std::string::npos);
                                          });
  EXPECT_EQ(body.Size(), 0);
  // The rest of the page is never read: the connection ends with it.
  EXPECT_FALSE(client_.IOHandler()->IsOpen());
}

// A body that comes a byte now and then, each well within the stall limit,
// ends as a stall would once its pace has stayed under the low-speed limit;
// the same drip in the head does not count, nor a body fast enough.
TEST_F(HttpTest, ABodyUnderTheLowSpeedLimitEndsAsAStall) {
  const auto drip = [](TServerScript script, const std::string& bytes) {
    for (const char byte : bytes) {
      script.push_back(TServerStep::Pause(15));
      script.push_back(TServerStep::Send(std::string(1, byte)));
    }
    script.push_back(TServerStep::Close());
    return script;
  };
  struct {
    const char* name;
    TServerScript script;
    bool fails;
  } const cases[] = {
      {"DripsABody",
       drip({TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n")},
            std::string(40, 'd')),
       true},
      {"DripsAHead", drip({TServerStep::ReadRequest()}, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server({c.script});
    TKvHTTP client;
    client.LowSpeedTime = 300;
    TMemoryStream body;
    if (c.fails) {
      ExpectFailure<EKvReadTimeout>([&] { client.Download(LoopbackUrl(server.Port(), "/x"), body); },
                                    "Read timed out.");
    } else {
      client.Download(LoopbackUrl(server.Port(), "/x"), body);
      EXPECT_EQ(Text(body), "ok");
    }
  }
}

// An HTML page bound for a file goes there as it comes; its start is
// still read for meta tags.
TEST_F(HttpTest, AnHtmlPageStreamsToAFileAndItsMetaTagsCount) {
  const std::string page = "<html><head><META HTTP-EQUIV=\"Set-Cookie\" CONTENT=\"a=b\"></head><body>" +
                           std::string(200000, 'p') + "</body></html>";
  Serve({Answer({Reply("200 OK", "Content-Type: text/html\r\n", page)})});
  TTestPrefix prefix;
  {
    TBufferedFileStream file("C:\\page.html", fmCreate);
    client_.Download(Url("/x"), file);
  }
  EXPECT_EQ(ReadWholeFile(prefix.DriveC() / "page.html"), page);
  EXPECT_EQ(client_.MetaHTTPEquiv.HeaderLines.Lines(), std::vector<std::string>{"Set-Cookie: a=b"});
}

TEST_F(HttpTest, MetaTagsOfAnHtmlErrorPageStayForTheClientsLife) {
  const std::string page =
      "<html><head><title>x</title><META HTTP-EQUIV=\"Set-Cookie\" "
      "CONTENT=\"a=b\"></head><body>gone</body></html>";
  Serve({Answer({Reply("404 Not Found", "Content-Type: text/html\r\n", page), Reply("200 OK", "", "ok")})});
  TMemoryStream body;
  EXPECT_THROW(client_.Download(Url("/x"), body), EKvHTTPProtocolException);
  client_.Download(Url("/y"), body);
  EXPECT_EQ(client_.MetaHTTPEquiv.HeaderLines.Lines(), std::vector<std::string>{"Set-Cookie: a=b"});
}

}  // namespace
