// korvel-fetch writes a body as it arrives beside FILE and gives it FILE's
// name only once whole: a failed or killed download leaves an earlier FILE
// as it was, and a body without end stops at the largest size taken. Only
// a 2xx status brings a body; the address's credentials answer a server
// that asks for them; the command line is read as its usage says.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/fixtures/apache_server.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/http/http_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Counted(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A sanitized build would hold freed memory back for its checks.
const std::vector<std::pair<std::string, std::string>> kEnvironment{{"ASAN_OPTIONS", "quarantine_size_mb=1"}};

struct TRun {
  int status;
  std::string output;  // standard output
  std::string errors;  // standard error
};

class KorvelFetch : public testing::Test {
 protected:
  fs::path File() const { return folder_.Path() / "Plexaro35.exe"; }
  fs::path Partial() const { return folder_.Path() / "Plexaro35.exe.part"; }
  fs::path Errors() const { return folder_.Path() / "errors.txt"; }
  fs::path Output() const { return folder_.Path() / "output.txt"; }

  // korvel-fetch with `options` and URL FILE, its standard error to Errors().
  std::unique_ptr<TChildProcess> Start(const TLoopbackServer& server, std::vector<std::string> options = {}) {
    options.insert(options.begin(), KORVEL_FETCH_PATH);
    options.push_back(LoopbackUrl(server.Port(), "/Downloads/Plexaro35.exe"));
    options.push_back(File());
    return std::make_unique<TChildProcess>(options, kEnvironment, std::string(), Errors());
  }

  int Fetch(const TLoopbackServer& server) {
    const std::optional<int> status = Start(server)->WaitForExit(30s);
    return status.value_or(-1);
  }

  // korvel-fetch with `arguments`, to its end.
  TRun Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KORVEL_FETCH_PATH);
    TChildProcess fetch(arguments, kEnvironment, std::string(), Errors(), Output());
    const int status = fetch.WaitForExit(30s).value_or(-1);
    return {status, ReadWholeFile(Output()), ReadWholeFile(Errors())};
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

const std::string kRefused = "EKvHTTPProtocolException: HTTP/1.1 401 Unauthorized\nErrorCode: 401\n";

// A final status outside 2xx fails with its status line and writes
// nothing: no file, an earlier file as it was, nothing on standard output.
// A challenge that the address's credentials answer is no exception.
TEST_F(KorvelFetch, ARefusedStatusWritesNothing) {
  const std::string challenge =
      Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"k\"\r\nContent-Type: text/html\r\n",
            "<h1>log in</h1>");
  const struct {
    const char* name;
    TServerScript script;
    std::string userInformation;
    bool toFile;
    std::string errors;
  } cases[] = {
      {"NotFound", Answer({Reply("404 Not Found", "", "MZ no such page")}), "", true,
       "EKvHTTPProtocolException: HTTP/1.1 404 Not Found\nErrorCode: 404\n"},
      {"NotFoundToStandardOutput", Answer({Reply("404 Not Found", "", "MZ no such page")}), "", false,
       "EKvHTTPProtocolException: HTTP/1.1 404 Not Found\nErrorCode: 404\n"},
      // The credentials are sent, and refused again.
      {"ChallengeRefusingTheCredentials", Answer({challenge, challenge}), "bruger:forkert@", true, kRefused},
      {"ChallengeRefusingTheCredentialsToStandardOutput", Answer({challenge, challenge}), "bruger:forkert@", false,
       kRefused},
      {"ChallengeWithoutCredentials", Answer({challenge}), "", true, kRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(File()) << "earlier";
    TLoopbackServer server({c.script});
    std::vector<std::string> arguments{"http://" + c.userInformation + "127.0.0.1:" +
                                       std::to_string(server.Port()) + "/Downloads/Plexaro35.exe"};
    if (c.toFile) arguments.push_back(File());
    const TRun run = Run(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errors, c.errors);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(ReadWholeFile(File()), "earlier");
    EXPECT_FALSE(fs::exists(Partial()));
  }
}

// apache2 keeps the file for one user, asking with Basic or with Digest:
// the address's credentials, percent-decoded, fetch it; wrong ones or none
// end with the refusal.
TEST_F(KorvelFetch, CredentialsInTheAddressAnswerARealServer) {
  for (const char* scheme : {"basic", "digest"}) {
    SCOPED_TRACE(scheme);
    const TApacheServer server({.Path = "/private", .Scheme = scheme, .Username = "bruger", .Password = "hem@lig"});
    server.Serve("private/Plexaro35.exe", "MZ kept for bruger");
    const std::string path = "/private/Plexaro35.exe";

    TRun run = Run({server.Url(path, "bruger:hem%40lig"), File()});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(ReadWholeFile(File()), "MZ kept for bruger");
    fs::remove(File());

    for (const char* userInformation : {"bruger:hemlig", "hacker:hem%40lig", ""}) {
      SCOPED_TRACE(userInformation);
      run = Run({server.Url(path, userInformation), File()});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errors, kRefused);
      EXPECT_FALSE(fs::exists(File()));
    }
  }
}

// A line end in the address would go out as a header line of its own:
// the address fails before anything is sent.
TEST_F(KorvelFetch, AnAddressWithALineEndSendsNothing) {
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Counted("MZ")), TServerStep::Close()}});
  const std::string url = LoopbackUrl(server.Port(), "/x\r\nX-Injected: 1");
  const TRun run = Run({url, File()});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.errors.starts_with("EKvURIException: Control character in address ")) << run.errors;
  EXPECT_FALSE(fs::exists(File()));
  EXPECT_EQ(server.Connections(), 0);
}

TEST_F(KorvelFetch, TheCommandLineIsReadAsItsUsageSays) {
  const std::string usage =
      "usage: korvel-fetch [--events] [--times N] [--max-size BYTES] URL [FILE]\n"
      "       korvel-fetch --help | --version\n";
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string errors;  // for status 2, the line before the usage
  } cases[] = {
      {"Version", {"--version"}, 0, ""},
      {"VersionBeforeAnything", {"--version", url}, 0, ""},
      {"NoUrl", {}, 2, "korvel-fetch: no URL\n"},
      {"UnknownOption", {"--verbose", url}, 2, "korvel-fetch: unknown option --verbose\n"},
      {"OptionWithoutItsValue", {url, "--times"}, 2, "korvel-fetch: --times needs a value\n"},
      {"NoTimes", {"--times", "0", url}, 2, "korvel-fetch: --times takes a whole number from 1\n"},
      {"NegativeSize", {"--max-size", "-1", url}, 2,
       "korvel-fetch: --max-size takes a whole number of bytes from 0\n"},
      {"ThreeOperands", {url, "a", "b"}, 2, "korvel-fetch: more than a URL and a FILE: b\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TRun run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status);
    if (c.status == 2) {
      EXPECT_EQ(run.errors, c.errors + usage);
      EXPECT_EQ(run.output, "");
    } else {
      EXPECT_EQ(run.output, "korvel-fetch " KORVEL_VERSION "\n");
      EXPECT_EQ(run.errors, "");
    }
  }

  const TRun help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.errors, "");
  EXPECT_TRUE(help.output.starts_with(usage)) << help.output;
  EXPECT_NE(help.output.find("Exit status:\n"
                             "  0  the last download succeeded\n"
                             "  1  the last download failed; the failure is on standard error\n"
                             "  2  the command line could not be read\n"),
            std::string::npos)
      << help.output;
}

}  // namespace
