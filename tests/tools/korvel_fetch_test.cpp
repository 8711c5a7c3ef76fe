// korvel-fetch writes a body as it arrives beside FILE and gives it FILE's
// name only once whole: a failed or killed download leaves an earlier FILE
// as it was, and a body without end stops at the largest size taken.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Counted(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class KorvelFetch : public testing::Test {
 protected:
  fs::path File() const { return folder_.Path() / "Plexaro35.exe"; }
  fs::path Partial() const { return folder_.Path() / "Plexaro35.exe.part"; }
  fs::path Errors() const { return folder_.Path() / "errors.txt"; }

  // korvel-fetch with `options` and URL FILE, its standard error to Errors().
  std::unique_ptr<TChildProcess> Start(const TLoopbackServer& server, std::vector<std::string> options = {}) {
    options.insert(options.begin(), KORVEL_FETCH_PATH);
    options.push_back(LoopbackUrl(server.Port(), "/Downloads/Plexaro35.exe"));
    options.push_back(File());
    // A sanitized build would hold freed memory back for its checks.
    return std::make_unique<TChildProcess>(options,
                                           std::vector<std::pair<std::string, std::string>>{
                                               {"ASAN_OPTIONS", "quarantine_size_mb=1"}},
                                           std::string(), Errors());
  }

  int Fetch(const TLoopbackServer& server) {
    const std::optional<int> status = Start(server)->WaitForExit(30s);
    return status.value_or(-1);
  }

  TTempFolder folder_;
};

TEST_F(KorvelFetch, AFailedDownloadLeavesAnEarlierFileAsItWas) {
  std::ofstream(File()) << "earlier";
  TLoopbackServer server({{TServerStep::ReadRequest(),
                           TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nMZ cut"),
                           TServerStep::Close()}});
  EXPECT_EQ(Fetch(server), 1);
  EXPECT_EQ(ReadWholeFile(Errors()), "EKvConnClosedGracefully: Connection Closed Gracefully.\n");
  EXPECT_EQ(ReadWholeFile(File()), "earlier");
  EXPECT_FALSE(fs::exists(Partial()));
}

TEST_F(KorvelFetch, AKilledDownloadLeavesOnlyWhatTheNextRunRemoves) {
  const std::string body(8 << 20, 'b');
  {
    // Half the body, then nothing until the client goes.
    TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Counted(body).substr(0, 4 << 20)),
                             TServerStep::AwaitClose()}});
    const std::unique_ptr<TChildProcess> fetch = Start(server);
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(fs::exists(Partial()) && fs::file_size(Partial()) >= (2 << 20))) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no partial file grew";
      ASSERT_FALSE(fetch->WaitForExit(10ms)) << "korvel-fetch ended before it was killed";
    }
    fetch->Stop();
  }
  EXPECT_FALSE(fs::exists(File()));
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Counted(body)), TServerStep::Close()}});
  EXPECT_EQ(Fetch(server), 0);
  EXPECT_EQ(ReadWholeFile(File()), body);
  EXPECT_FALSE(fs::exists(Partial()));
}

// The body is never held in memory: a quarter of a GiB streamed leaves the
// process small.
TEST_F(KorvelFetch, AnEndlessChunkedBodyStopsAtTheLargestSize) {
  constexpr long kLargest = 256 << 20;
  TLoopbackServer server({{TServerStep::ReadRequest(),
                           TServerStep::Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"),
                           TServerStep::SendEndlessly("1000\r\n" + std::string(4096, 'c') + "\r\n")}});
  const std::unique_ptr<TChildProcess> fetch = Start(server, {"--max-size", std::to_string(kLargest)});
  EXPECT_EQ(fetch->WaitForExit(60s), 1);
  EXPECT_EQ(ReadWholeFile(Errors()), "EKvResponseBodyTooLarge: Response body too large.\n");
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_FALSE(fs::exists(Partial()));
  EXPECT_LT(fetch->PeakMemoryKiB(), kLargest / 1024 / 2);
}

TEST_F(KorvelFetch, WithoutAFileTheBodyGoesToStandardOutput) {
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Counted("MZ body")), TServerStep::Close()}});
  EXPECT_EQ(RunCommand({KORVEL_FETCH_PATH, LoopbackUrl(server.Port(), "/x")}, 30s), "MZ body");
}

}  // namespace
