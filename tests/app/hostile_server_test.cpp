// The update run against servers that misbehave, each at another moment:
// a download that fails ends in "Downloadforbindelsen er afbrudt" with the
// old copy in place and nothing saved, nor a partial file left; no server
// holds the run longer than the stall limit.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/update_run_fixture.h"
#include "tests/fixtures/case_name.h"

namespace {

// The suite's client gives up on a silent server after this many ms,
// where the program waits a minute, and on a body that keeps under 1 KiB
// a second for this long.
constexpr std::int32_t kStallLimit = 300;
constexpr std::int32_t kLowSpeedTime = 1000;

// The suite's largest body, where the program takes 2 GiB less a byte.
constexpr std::int64_t kLargestBody = 1 << 20;

// Far below the program's own minute: a run that takes this long waited on
// something other than the suite's stall limit.
constexpr auto kLongestRun = std::chrono::seconds(10);

struct THostileCase {
  std::string name;
  TServerScript script;
  std::string installed;  // empty: the download fails and the old copy stays
};

void PrintTo(const THostileCase& hostileCase, std::ostream* out) { *out << hostileCase.name; }

TServerScript Then(TServerScript script, const std::vector<TServerStep>& more) {
  script.insert(script.end(), more.begin(), more.end());
  return script;
}

// Reads the request, sends `bytes`, then ends as `end` says.
TServerScript Sends(const std::string& bytes, TServerStep end = TServerStep::Close()) {
  return {TServerStep::ReadRequest(), TServerStep::Send(bytes), end};
}

const std::string kHead = "HTTP/1.1 200 OK\r\n";
const std::string kChunked = kHead + "Transfer-Encoding: chunked\r\n\r\n";

std::string Repeated(const std::string& text, int count) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

// A counted body that arrives a byte at a time, `pause` ms apart.
TServerScript Drips(const std::string& body, int pause) {
  TServerScript script = {
      TServerStep::ReadRequest(),
      TServerStep::Send(kHead + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n")};
  for (const char byte : body) {
    script.push_back(TServerStep::Pause(pause));
    script.push_back(TServerStep::Send(std::string(1, byte)));
  }
  script.push_back(TServerStep::Close());
  return script;
}

class HostileServer : public UpdateRunTest, public testing::WithParamInterface<THostileCase> {};

TEST_P(HostileServer, FailsCleanlyOrDeliversTheWholeFile) {
  const THostileCase& c = GetParam();
  TLoopbackServer server({c.script});
  TRecordingWindow window;
  TWindowClient client(window);
  client.StallLimit = kStallLimit;
  client.LowSpeedTime = kLowSpeedTime;
  client.MaxBodySize = kLargestBody;
  TUpdateRun run(window, client);
  const auto start = std::chrono::steady_clock::now();
  run.OKClick(kProgramFolder, LoopbackUrl(server.Port(), "/Downloads/"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, kLongestRun);

  std::string lastStatus;
  bool dialog = false;
  for (const std::string& call : window.Calls) {
    if (call.starts_with("status ")) lastStatus = call.substr(7);
    dialog = dialog || call.starts_with("dialog ");
  }
  if (c.installed.empty()) {
    EXPECT_EQ(lastStatus, "Downloadforbindelsen er afbrudt");
    EXPECT_FALSE(dialog);
    EXPECT_EQ(Holds(ProgramFolder() / "Plexaro35.exe"), "\"old\"");
    EXPECT_EQ(Holds(work_.Path() / "Plexaro35.exe"), "nothing");
    EXPECT_EQ(Holds(work_.Path() / "Plexaro35.new"), "nothing");
  } else {
    EXPECT_EQ(lastStatus, " 3. Download er fuldført");
    EXPECT_EQ(Holds(ProgramFolder() / "Plexaro35.exe"), '"' + c.installed + '"');
    EXPECT_EQ(Holds(work_.Path() / "Plexaro35.exe"), "nothing");
  }
  EXPECT_EQ(window.Calls.back(), "focus");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileServer,
    testing::Values(
        // Ends or breaks the connection at another moment each.
        THostileCase{.name = "ClosesBeforeTheStatusLine",
                     .script = {TServerStep::ReadRequest(), TServerStep::Close()}},
        THostileCase{.name = "ClosesInsideTheStatusLine", .script = Sends("HTTP/1.1 2")},
        THostileCase{.name = "ClosesInsideTheHead",
                     .script = Sends(kHead + "Content-Length: 3\r\nServer: x")},
        THostileCase{.name = "ClosesAfterTheLastHeaderLine", .script = Sends(kHead + "Server: x\r\n")},
        THostileCase{.name = "ClosesInsideACountedBody",
                     .script = Sends(kHead + "Content-Length: 10\r\n\r\nMZ!")},
        THostileCase{.name = "ClosesInsideAChunk", .script = Sends(kChunked + "a\r\nMZ!")},
        THostileCase{.name = "ClosesBetweenChunks", .script = Sends(kChunked + "3\r\nMZ!\r\n")},
        THostileCase{.name = "ClosesInsideTheTrailer",
                     .script = Sends(kChunked + "3\r\nMZ!\r\n0\r\nX-T: 1\r\n")},
        THostileCase{.name = "ResetsBeforeTheStatusLine",
                     .script = {TServerStep::ReadRequest(), TServerStep::Reset()}},
        THostileCase{.name = "ResetsInsideTheBody",
                     .script = Sends(kHead + "Content-Length: 10\r\n\r\nMZ!", TServerStep::Reset())},
        // Sends too much of something.
        THostileCase{.name = "ALineWithoutAnEnd", .script = Sends(kHead + std::string(40000, 'x'))},
        THostileCase{.name = "AHeadOfAMillionLines",
                     .script = Sends(kHead + Repeated("X: y\r\n", 1000000), TServerStep::AwaitClose())},
        THostileCase{.name = "AHugeHeaderLine",
                     .script = Sends(kHead + "X-Long: " + std::string(20000, 'v') +
                                     "\r\nContent-Length: 3\r\n\r\nMZ!")},
        THostileCase{
            .name = "AnEndlessStreamOfInterimHeads",
            .script = Sends(Repeated("HTTP/1.1 100 Continue\r\n\r\n", 100), TServerStep::AwaitClose())},
        THostileCase{.name = "ALengthOf10To15",
                     .script = Sends(kHead + "Content-Length: 1000000000000000\r\n\r\nMZ!")},
        // A body larger than the suite takes fails as soon as it passes that.
        THostileCase{.name = "ChunksWithoutEnd",
                     .script = {TServerStep::ReadRequest(), TServerStep::Send(kChunked),
                                TServerStep::SendEndlessly("1000\r\nMZ" + std::string(4094, 'x') + "\r\n")}},
        THostileCase{.name = "AWaitForACloseThatNeverComes",
                     .script = {TServerStep::ReadRequest(), TServerStep::Send(kHead + "\r\n"),
                                TServerStep::SendEndlessly("MZ" + std::string(65534, 'x'))}},
        // Says something that cannot be read.
        THostileCase{.name = "ATwoLengths",
                     .script = Sends(kHead + "Content-Length: 3\r\nContent-Length: 5\r\n\r\nMZ!er")},
        THostileCase{.name = "AChunkSizeThatIsNotHexadecimal",
                     .script = Sends(kChunked + "zz\r\nMZ!\r\n0\r\n\r\n")},
        THostileCase{.name = "AChunkSizeOf2To31", .script = Sends(kChunked + "80000000\r\nMZ!")},
        THostileCase{.name = "AChunkSizeBeyond64Bits",
                     .script = Sends(kChunked + "fffffffffffffffffff\r\nMZ!")},
        THostileCase{.name = "ChunkDataPastItsSize", .script = Sends(kChunked + "2\r\nMZ!\r\n0\r\n\r\n")},
        THostileCase{
            .name = "ACodingItCannotUndo",
            .script = Sends(kHead + "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nMZ!\r\n0\r\n\r\n")},
        THostileCase{.name = "ANulInTheStatusCode",
                     .script = Sends(std::string("HTTP/1.1 2\0"
                                                 "0 OK\r\n\r\n",
                                                 16))},
        THostileCase{.name = "AStatusLineOfLetters",
                     .script = Sends("HTTP/1.1 ABC Nope\r\nContent-Length: 3\r\n\r\nMZ!")},
        THostileCase{.name = "TwoEmptyLinesBeforeTheStatusLine",
                     .script = Sends("\r\n\r\n" + kHead + "Content-Length: 3\r\n\r\nMZ!")},
        THostileCase{.name = "AnotherProtocolsFirstLine",
                     .script = Sends("garbage 200 whatever\r\nContent-Length: 3\r\n\r\nMZ!")},
        // Where the body ends is in doubt: read to the close, a body cut
        // short would pass for whole.
        THostileCase{.name = "ANegativeLength", .script = Sends(kHead + "Content-Length: -5\r\n\r\nMZ!")},
        THostileCase{.name = "ALengthThatIsNoNumber", .script = Sends(kHead + "Content-Length: many\r\n\r\nMZ!")},
        THostileCase{.name = "AListOfEqualLengthsCutShort",
                     .script = Sends(kHead + "Content-Length: 10, 10\r\n\r\nMZ!")},
        THostileCase{.name = "ABlankBeforeTheColon",
                     .script = Sends(kHead + "Transfer-Encoding : chunked\r\n\r\n3\r\nMZ!\r\n0\r\n\r\n")},
        // Answers with a status the run does not install from.
        THostileCase{
            .name = "ARedirect",
            .script = Sends("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nmove")},
        THostileCase{.name = "AChallengeWithABody",
                     .script = Sends("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"k\"\r\n"
                                     "Content-Length: 9\r\n\r\nforbidden")},
        THostileCase{.name = "AServerError", .script = Sends(Reply("500 Internal Server Error", "", "oops"))},
        // Keeps the run waiting.
        THostileCase{.name = "StallsBeforeTheStatusLine",
                     .script = {TServerStep::ReadRequest(), TServerStep::AwaitClose()}},
        THostileCase{.name = "StallsInsideTheHead",
                     .script = Sends(kHead + "Content-Length: 3\r\n", TServerStep::AwaitClose())},
        THostileCase{.name = "StallsInsideTheBody",
                     .script = Sends(kHead + "Content-Length: 10\r\n\r\nMZ!", TServerStep::AwaitClose())},
        THostileCase{.name = "DripsSlowerThanTheStallLimit", .script = Drips("MZ!", 2 * kStallLimit)},
        THostileCase{.name = "DripsUnderTheLowSpeedLimit", .script = Drips("MZ" + std::string(38, '!'), 50)},
        // Odd, but a whole file all the same.
        THostileCase{.name = "DripsFasterThanTheStallLimit",
                     .script = Drips("MZ!", kStallLimit / 6),
                     .installed = "MZ!"},
        THostileCase{
            .name = "ANulInAHeader",
            .script = Sends(kHead + std::string("X-Odd: a\0b\r\n", 12) + "Content-Length: 3\r\n\r\nMZ!"),
            .installed = "MZ!"},
        THostileCase{.name = "AnEmptyLineBeforeTheStatusLine",
                     .script = Sends("\r\n" + kHead + "Content-Length: 3\r\n\r\nMZ!"),
                     .installed = "MZ!"},
        THostileCase{.name = "MoreThanTheLength",
                     .script = Sends(kHead + "Content-Length: 3\r\n\r\nMZ!er"),
                     .installed = "MZ!"},
        THostileCase{.name = "EveryByteAPacket",
                     .script = Then(Then({TServerStep::ReadRequest()},
                                         ByteBySend(kHead + "Content-Length: 3\r\n\r\nMZ!")),
                                    {TServerStep::Close()}),
                     .installed = "MZ!"}),
    CaseName<THostileCase>);

}  // namespace
