/*
 * Exercises the client's buffered I/O object against a scripted loopback server. It covers line
 * reads under every way the bytes can be split, the 16384-byte line limit, timeouts, exact and
 * counted reads into streams with progress events, skips, buffered writes, and writes after the
 * peer closed or reset. Most tests build one server and client through the fixture. Tests that
 * loop over cases or stream kinds make their own pair for each pass, so no state carries from one
 * pass to the next. The work log records the begin, work and end notifications that counted reads
 * and writes report.
 */
#include "net/io_handler.h"

#include <gtest/gtest.h>

#include <functional>

#include "net/socket_error.h"
#include "net/tcp_client.h"
#include "net/transport_exceptions.h"
#include "rtl/buffered_file_stream.h"
#include "rtl/file_stream.h"
#include "rtl/memory_stream.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"
#include "tests/fixtures/work_log.h"

namespace {

class IOTest : public testing::Test {
 protected:
  // Starts the scripted server first so its port is known, then connects the client to it on the
  // loopback address; the returned handler belongs to client_ and lives as long as the fixture.
  TKvIOHandler& Connect(std::vector<TServerScript> scripts) {
    server_ = std::make_unique<TLoopbackServer>(std::move(scripts));
    client_.SetHost("127.0.0.1");
    client_.SetPort(server_->Port());
    client_.OpenConnection();
    return *client_.IOHandler();
  }

  // Waits until `count` bytes are pending.
  void AwaitPending(TKvIOHandler& io, std::int32_t count) {
    while (io.PendingInput.Used() < count) ASSERT_TRUE(io.WaitForInput(10000));
  }

  // Declared before client_, so the client is destroyed first and closes its side while the server
  // still exists.
  std::unique_ptr<TLoopbackServer> server_;
  TKvTCPClient client_;
};

struct TLineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST_F(IOTest, ReadsLinesHoweverTheBytesArrive) {
  const std::string limit(16384, 'x');
  // A line of exactly 16384 bytes is accepted, while the next test shows 16385 failing. In the CR
  // case, 16383 characters plus the CR make 16384 bytes before the LF.
  const std::vector<TLineCase> cases = {
      {"CrLf", "abc\r\n", {"abc"}},
      {"LfAlone", "abc\n", {"abc"}},
      {"TwoCarriageReturns", "abc\r\r\n", {"abc\r"}},
      {"BareCarriageReturnStays", "a\rb\n", {"a\rb"}},
      {"EmptyLines", "\n\r\n", {"", ""}},
      {"Several", "HTTP/1.1 200 OK\r\nA: b\r\n\r\n", {"HTTP/1.1 200 OK", "A: b", ""}},
      {"AtTheLimit", limit + "\n", {limit}},
      {"AtTheLimitWithCr", limit.substr(1) + "\r\n", {limit.substr(1)}},
  };
  for (const TLineCase& c : cases) {
    // Feeds yields one script for each way of splitting the same bytes into sends, so each case is
    // checked whether the terminator arrives with the text or in a later send.
    for (auto& [feed, script] : Feeds(c.bytes)) {
      SCOPED_TRACE(std::string(c.name) + ", " + feed);
      TKvTCPClient client;
      TLoopbackServer server({script});
      client.SetHost("127.0.0.1");
      client.SetPort(server.Port());
      client.OpenConnection();
      // Only a CR directly before the LF is dropped: "abc\r\r\n" keeps one CR, and a bare CR
      // inside a line stays as data.
      for (const std::string& line : c.lines) EXPECT_EQ(client.IOHandler()->ReadTextLine(), line);
      EXPECT_TRUE(client.IOHandler()->PendingInputEmpty());
    }
  }
}

TEST_F(IOTest, ALineBeyondTheLimitFailsAndStaysPending) {
  const std::string line(16385, 'y');
  for (auto& [feed, script] : Feeds(line + "\n")) {
    SCOPED_TRACE(feed);
    TKvTCPClient client;
    TLoopbackServer server({script});
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    TKvIOHandler& io = *client.IOHandler();
    ExpectFailure<EKvReadLnMaxLineLengthExceeded>([&] { io.ReadTextLine(); }, "Max line length exceeded.");
    // The failed read consumes nothing, so the whole over-long line is still pending, starting at
    // its first byte.
    EXPECT_GE(io.PendingInput.Used(), 16385);  // nothing consumed
    EXPECT_EQ(io.PendingInput.Data()[0], 'y');
  }
}

TEST_F(IOTest, SplitLinesReturnTheLimitAndLeaveTheRest) {
  TKvIOHandler& io = Connect({{TServerStep::Send(std::string(16384, 'a') + "bc\r\nnext\n")}});
  // With maSplit the limit returns the first 16384 bytes as a line instead of failing, and the
  // rest stays for the next read.
  io.MaxLineAction = TKvMaxLineAction::maSplit;
  EXPECT_EQ(io.ReadTextLine(), std::string(16384, 'a'));
  EXPECT_TRUE(io.LineWasSplit);
  EXPECT_EQ(io.ReadTextLine(), "bc");
  EXPECT_FALSE(io.LineWasSplit);
  // The third argument sets a limit of 2 for this call alone, so "next" is cut to "ne" and
  // LineWasSplit is set again.
  EXPECT_EQ(io.ReadTextLine("\n", -1, 2), "ne");  // a limit of the call's own
  EXPECT_TRUE(io.LineWasSplit);
}

TEST_F(IOTest, AnUnendedLineBeforeACloseFailsAndStaysPending) {
  TKvIOHandler& io = Connect({{TServerStep::Send("abc"), TServerStep::Close()}});
  ExpectFailure<EKvConnClosedGracefully>([&] { io.ReadTextLine(); }, "Connection Closed Gracefully.");
  // After the close the 3 unterminated bytes stay pending, the client still reports connected, and
  // a second read fails the same way.
  EXPECT_EQ(io.PendingInput.Used(), 3);
  EXPECT_TRUE(client_.IsConnected());
  EXPECT_THROW(io.ReadTextLine(), EKvConnClosedGracefully);
}

TEST_F(IOTest, ReadTimeLimits) {
  TKvIOHandler& io = Connect({{TServerStep::AwaitClose()}});
  // The handler's own timeout of 100 ms raises EKvReadTimeout and leaves LineTimedOut false. A
  // per-call timeout of 50 instead returns an empty line and sets the flag.
  io.ReadTimeout = 100;
  ExpectFailure<EKvReadTimeout>([&] { io.ReadTextLine(); }, "Read timed out.");
  EXPECT_FALSE(io.LineTimedOut);
  EXPECT_EQ(io.ReadTextLine("\n", 50), "");  // a limit of the call's own ends without failing
  EXPECT_TRUE(io.LineTimedOut);
  EXPECT_FALSE(io.WaitForInput(20));
}

TEST_F(IOTest, ReadsExactCounts) {
  TKvIOHandler& io = Connect({SplitSends("abcdefgh", {3, 5})});
  TKvBytes bytes;
  io.ReadExact(bytes, 4);
  io.ReadExact(bytes, 2);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
  // Passing false writes the 1 byte over the start of the buffer instead of appending. "abcdef"
  // becomes "gbcdef" and keeps its length of 6.
  io.ReadExact(bytes, 1, false);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "gbcdef");
}

// The running counts of a counted read: the part already pending, then a
// full block at a time, then the rest.
std::vector<std::string> CountedReadEvents(std::int64_t pending, std::int64_t total) {
  // The begin event carries the total. For example, with 1000 bytes pending and a total of 70000,
  // the work events read 1000, 33768, 66536 and 70000.
  std::vector<std::string> events{"begin read " + std::to_string(total)};
  std::int64_t count = pending;
  if (pending > 0) events.push_back("work read " + std::to_string(count));
  while (count < total) {
    count += std::min<std::int64_t>(32768, total - count);
    events.push_back("work read " + std::to_string(count));
  }
  events.push_back("end read");
  return events;
}

TEST_F(IOTest, ACountedReadFillsThePresizedStreamWithProgress) {
  std::string body(70000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  TTestPrefix prefix;
  // Memory streams take the bytes straight from the socket; other streams
  // through the pending input.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<TStream>()>>> streams = {
      {"memory", [] { return std::make_unique<TMemoryStream>(); }},
      {"file", [] { return std::make_unique<TFileStream>("C:\\body.bin", fmCreate); }},
  };
  for (const auto& [kind, makeStream] : streams) {
    SCOPED_TRACE(kind);
    TKvTCPClient client;
    TLoopbackServer server({SplitSends("head\n" + body + "after", {4, 1000, 40000})});
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    TKvIOHandler& io = *client.IOHandler();
    TWorkLog log(client);
    EXPECT_EQ(io.ReadTextLine(), "head");
    const std::int32_t pending = io.PendingInput.Used();
    std::unique_ptr<TStream> stream = makeStream();
    // The stream already holds 2 bytes and is positioned after them, so the read appends and the
    // final size is 70002.
    stream->WriteBuffer("ab", 2);
    io.ReadIntoStream(*stream, 70000);
    EXPECT_EQ(stream->Size(), 70002);
    std::string written(70000, '\0');
    stream->SetPosition(2);
    stream->ReadBuffer(written.data(), 70000);
    EXPECT_EQ(written, body);
    // The progress events must match the same shape for both stream kinds: the pending part first,
    // then blocks of 32768.
    EXPECT_EQ(log.Events, CountedReadEvents(pending, 70000));
    // With "r" as the terminator, the trailing "after" reads as "afte", which proves the counted
    // read took exactly 70000 bytes and no more.
    EXPECT_EQ(io.ReadTextLine("r"), "afte");
  }
}

TEST_F(IOTest, AShortCountedReadCutsTheStreamBackAndFails) {
  TKvIOHandler& io = Connect({{TServerStep::Send(std::string(1000, 'z')), TServerStep::Close()}});
  TWorkLog log(client_);
  TMemoryStream stream;
  // Only 1000 of the 5000 bytes arrive before the close. The memory stream is left at size and
  // position 1000, and the bracket still ends with "end read".
  EXPECT_THROW(io.ReadIntoStream(stream, 5000), EKvConnClosedGracefully);
  EXPECT_EQ(stream.Size(), 1000);
  EXPECT_EQ(stream.Position(), 1000);
  ASSERT_FALSE(log.Events.empty());
  EXPECT_EQ(log.Events.front(), "begin read 5000");
  EXPECT_EQ(log.Events.back(), "end read");
  EXPECT_EQ(log.Events[log.Events.size() - 2], "work read 1000");
}

TEST_F(IOTest, AReadUntilCloseEndsNormallyAtTheClose) {
  const std::string body(40000, 'q');
  TKvIOHandler& io = Connect({{TServerStep::Send(body), TServerStep::Close()}});
  TWorkLog log(client_);
  TMemoryStream stream;
  // A count of -1 with AtClose reads until the peer closes. The begin event reports 0 and the work
  // events count up in blocks of 32768 to 40000.
  io.ReadIntoStream(stream, -1, TStreamEnd::AtClose);
  EXPECT_EQ(std::string(stream.Memory(), static_cast<std::size_t>(stream.Size())), body);
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"begin read 0", "work read 32768", "work read 40000", "end read"}));
}

// A stream that offers room to write in place gets the bytes there, also
// where its room ends inside a block, and whether the count or the close
// ends the read.
TEST_F(IOTest, ReadsIntoTheRoomAStreamOffers) {
  std::string body(100000, '\0');
  // The divisor makes the pattern differ between blocks, so a block written at the wrong offset
  // would not compare equal.
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 13 + i / 997);
  for (const TStreamEnd end : {TStreamEnd::AtCount, TStreamEnd::AtClose}) {
    SCOPED_TRACE(end == TStreamEnd::AtCount ? "counted" : "until the close");
    TTestPrefix prefix;
    TKvTCPClient client;
    TLoopbackServer server({{TServerStep::Send(body.substr(0, 5000)), TServerStep::Pause(20),
                             TServerStep::Send(body.substr(5000)), TServerStep::Close()}});
    client.SetHost("127.0.0.1");
    client.SetPort(server.Port());
    client.OpenConnection();
    TWorkLog log(client);
    {
      // A room that is no multiple of a block.
      TBufferedFileStream file("C:\\body.bin", fmCreate, 50000);
      client.IOHandler()->ReadIntoStream(file, end == TStreamEnd::AtCount ? 100000 : -1, end);
      EXPECT_EQ(file.Position(), 100000);
    }
    // The inner block closed the file stream, so its buffered bytes are on disk before the whole
    // file is compared.
    EXPECT_EQ(ReadWholeFile(prefix.DriveC() / "body.bin"), body);
    EXPECT_EQ(log.Events.back(), "end read");
    EXPECT_EQ(log.Events[log.Events.size() - 2], "work read 100000");
  }
}

TEST_F(IOTest, StreamsThatCannotTakeTheLengthFailBeforeReading) {
  TKvIOHandler& io = Connect({{TServerStep::Send("x"), TServerStep::AwaitClose()}});
  TWorkLog log(client_);
  TMemoryStream stream;
  // A length of 2^62 cannot be presized in a memory stream, so the stream itself fails with
  // EStreamError.
  EXPECT_THROW(io.ReadIntoStream(stream, std::int64_t{1} << 62), EStreamError);
  stream.SetSize(10);
  stream.SetPosition(10);
  // Position 10 plus INT64_MAX-5 overflows a 64-bit count, which the handler rejects with its own
  // exception. Neither failure opens a work bracket, so the log stays empty.
  EXPECT_THROW(io.ReadIntoStream(stream, INT64_MAX - 5), EKvIOHandlerStreamDataTooLarge);
  EXPECT_TRUE(log.Events.empty());
}

TEST_F(IOTest, SkipsWithProgressAndToTheClose) {
  TKvIOHandler& io = Connect(
      {{TServerStep::Send("x\n" + std::string(5000, 's')), TServerStep::Send("rest"), TServerStep::Close()}});
  TWorkLog log(client_);
  EXPECT_EQ(io.ReadTextLine(), "x");
  AwaitPending(io, 5000);
  // Skipping the 5000 pending bytes reports one bracket. SkipToClose then opens a bracket with
  // total 0 and reports no work events while it discards the rest up to the close.
  io.SkipBytes(5000);
  io.SkipToClose();
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin read 5000", "work read 5000", "end read",
                                                  "begin read 0", "end read"}));
}

TEST(WorkNotifications, NestOpenOnlyTheOutermostAndForward) {
  TKvTCPClient client;
  TWorkLog log(client);
  // Work reported outside any bracket produces no event.
  client.NotifyWork(TWorkMode::wmRead, 10);  // outside any bracket
  client.NotifyWorkBegin(TWorkMode::wmRead, 100);
  client.NotifyWork(TWorkMode::wmRead, 10);
  // Only the outermost begin is reported; the nested begin of 999 is counted but silent. Work
  // accumulates across the nesting, so 10 and then 5 log as 10 and 15.
  client.NotifyWorkBegin(TWorkMode::wmRead, 999);
  client.NotifyWork(TWorkMode::wmRead, 5);
  // Write work falls outside the open read bracket and no write bracket is open, so nothing is
  // logged for it.
  client.NotifyWork(TWorkMode::wmWrite, 7);  // the modes count apart
  client.NotifyWorkEnd(TWorkMode::wmRead);
  client.NotifyWorkEnd(TWorkMode::wmRead);
  EXPECT_EQ(log.Events,
            (std::vector<std::string>{"begin read 100", "work read 10", "work read 15", "end read"}));
  EXPECT_EQ(client.WorkState(TWorkMode::wmRead).Level, 0);

  TKvTCPClient recipient;
  TWorkLog forwarded(recipient);
  // With a recipient set, all three notifications are reported on the recipient's log instead of
  // the client's.
  client.WorkRecipient = &recipient;
  client.NotifyWorkBegin(TWorkMode::wmWrite, 3);
  client.NotifyWork(TWorkMode::wmWrite, 3);
  client.NotifyWorkEnd(TWorkMode::wmWrite);
  EXPECT_EQ(forwarded.Events, (std::vector<std::string>{"begin write 3", "work write 3", "end write"}));
}

TEST(WorkNotifications, ARefusedBeginLeavesNoBracketOpen) {
  TKvTCPClient client;
  client.OnWorkBegin = [](TKvComponent*, TWorkMode, std::int64_t) { throw EKvException("refused"); };
  // A handler that throws from the begin notification must leave the nesting level at 0, so no
  // later end is left unmatched.
  EXPECT_THROW(client.NotifyWorkBegin(TWorkMode::wmRead, 5), EKvException);
  EXPECT_EQ(client.WorkState(TWorkMode::wmRead).Level, 0);
}

TEST_F(IOTest, ARequestHeadLeavesInOneSend) {
  TKvIOHandler& io = Connect({{TServerStep::ReadRequest(), TServerStep::AwaitClose()}});
  TWorkLog log(client_);
  // The outer write bracket is opened with no total, so the log shows "begin write 0". The
  // buffered lines then report as one send of 28 bytes: 16 for the request line, 10 for the host
  // line and 2 for the empty line.
  client_.NotifyWorkBegin(TWorkMode::wmWrite);
  io.BeginBufferedWrite();
  io.WriteTextLine("GET / HTTP/1.1");
  io.WriteTextLine("Host: x\xc3\xb8");  // ASCII on the wire
  io.WriteTextLine("");
  EXPECT_TRUE(io.IsWriteBuffered());
  io.EndBufferedWrite();
  EXPECT_FALSE(io.IsWriteBuffered());
  client_.NotifyWorkEnd(TWorkMode::wmWrite);
  EXPECT_EQ(log.Events, (std::vector<std::string>{"begin write 0", "work write 28", "end write"}));

  io.BeginBufferedWrite();
  io.WriteTextLine("never sent");
  // Cancelling discards the buffered line, so the server's record ends after the first request.
  io.CancelBufferedWrite();
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  // The non-ASCII host text reaches the wire as a single '?'.
  EXPECT_EQ(server_->Received(0), "GET / HTTP/1.1\r\nHost: x?\r\n\r\n");
}

TEST_F(IOTest, WritingAfterThePeerClosedFailsBeforeSending) {
  TKvIOHandler& io = Connect({{TServerStep::Send("unread"), TServerStep::Close()}});
  AwaitPending(io, 6);
  // The server's close follows its bytes; at most a hundred waits of 0.1 s.
  for (int wait = 0; wait < 100 && io.Connected() && !io.PeerClosed(); ++wait) io.WaitForInput(100);
  ASSERT_TRUE(!io.Connected() || io.PeerClosed()) << "the server's close never arrived";
  // The write fails before sending anything, and the 6 unread bytes remain pending.
  EXPECT_THROW(io.WriteBytes("x"), EKvConnClosedGracefully);
  EXPECT_EQ(io.PendingInput.Used(), 6);
}

TEST_F(IOTest, WritingToAResetPeerFailsWithoutKillingTheProcess) {
  TKvIOHandler& io = Connect({{TServerStep::ReadBytes(1), TServerStep::Reset()}});
  io.WriteBytes("x");
  ASSERT_TRUE(server_->WaitForFinished(1));
  const std::string block(65536, 'w');
  ExpectFailure<EKvSocketError>(
      [&] {
        // One byte reaches the server before the reset. The later 64 KiB blocks keep writing until
        // the socket reports 10054, reset by peer.
        for (int i = 0; i < 1000; ++i) io.WriteBytes(block);
      },
      [&](const EKvSocketError& failure) { EXPECT_EQ(failure.SocketErrorCode, 10054); });
}

TEST_F(IOTest, WritesStreamsWithProgress) {
  TKvIOHandler& io = Connect({{TServerStep::ReadBytes(4 + 70000), TServerStep::AwaitClose()}});
  TWorkLog log(client_);
  TMemoryStream stream;
  stream.WriteBuffer(std::string(70000, 'p').data(), 70000);
  // With a count of 0 and the last argument true, the whole 70000-byte stream is sent with its
  // size first. The begin event reports 70000.
  io.WriteStream(stream, 0, true);
  ASSERT_GE(log.Events.size(), 3u);
  EXPECT_EQ(log.Events.front(), "begin write 70000");
  EXPECT_EQ(log.Events[log.Events.size() - 2], "work write 70000");  // the size went first, in no bracket
  EXPECT_EQ(log.Events.back(), "end write");

  stream.SetPosition(69990);
  // Only 10 bytes remain after position 69990, so asking for 20 fails with EKvNoDataToRead.
  EXPECT_THROW(io.WriteStream(stream, 20), EKvNoDataToRead);
  ExpectFailure<EKvIOHandlerRequiresLargeStream>([&] { io.WriteStream(stream, std::int64_t{1} << 31); },
                                                 "Set LargeStream to True to send streams greater than 2GB");
  client_.CloseConnection();
  ASSERT_TRUE(server_->WaitForFinished(1));
  EXPECT_EQ(server_->Received(0).substr(0, 4), std::string("\0\1\x11\x70", 4));
}

}  // namespace
