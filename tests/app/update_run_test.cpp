#include "app/update_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/update_run_fixture.h"
#include "app/download_pump.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/test_certificates.h"

namespace {

using TCalls = std::vector<std::string>;

TCalls operator+(TCalls calls, const TCalls& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

// What the window sees of each part of a run. The dialogs stand at the
// window's corner + (100, 120).
const TCalls kStarts = {"notice hidden", "cursor crHourGlass", "status  1. Download af Plexaro35", "pump"};
const TCalls kDownloaded = {"cursor crArrow", "cursor crDefault"};
const TCalls kUpdates = {"status  2. Opdatering af Plexaro", "pump"};
const TCalls kIsDone = {"status  3. Download er fuldført", "pump", "dialog Download er fuldført at 140,150",
                        "focus"};
const TCalls kAsksToMoveByHand = {"notice shown", "status  1 objekt er downloadet", "pump",
                                  "dialog Flyt objektet manuelt til programmappen at 140,150", "focus"};
const TCalls kDownloadFails = {"cursor crArrow", "cursor crDefault", "status Downloadforbindelsen er afbrudt",
                               "pump", "focus"};

// The progress of a counted body of `announced` bytes of which `came`
// arrived, in one piece.
TCalls Receives(int announced, int came) {
  if (announced == 0) return {};
  return {"max " + std::to_string(announced), "position 0", "pump", "position " + std::to_string(came),
          "pump"};
}
TCalls Receives(int size) { return Receives(size, size); }
// A counted body of `announced` bytes given up before its bytes reached
// the file: its first bytes showed it was no program.
TCalls GivenUpAtItsStart(int announced) { return {"max " + std::to_string(announced), "position 0", "pump"}; }

// The progress of the block copy of a file of at most one block.
TCalls Copies(int size) {
  const std::string max = "max " + std::to_string(size);
  const std::string position = "position " + std::to_string(size);
  if (size == 0) return {max, "read max", position};
  return {max, position, "read max", position};
}

struct TRunCase {
  std::string name;
  TServerScript script;  // empty: nothing listens
  std::function<void(UpdateRunTest&)> prepare;
  TCalls calls;
  std::string installed;  // what the program folder's Plexaro35.exe holds afterwards
  std::string saved;      // what the working folder's Plexaro35.exe holds afterwards
  std::string programFolder = kProgramFolder;
  std::string userInfo;       // before the host in the download address
  bool unprivileged = false;  // run as a user for whom permission bits hold
  bool https = false;         // the download address is an https one
  TCertificateKind certificate = TCertificateKind::Good;  // what a script's StartTls shows
};

void PrintTo(const TRunCase& runCase, std::ostream* out) { *out << runCase.name; }

class UpdateRunOutcomes : public UpdateRunTest, public testing::WithParamInterface<TRunCase> {};

TEST_P(UpdateRunOutcomes, ShowTheOutcomeAndLeaveTheFilesAsTheyShould) {
  const TRunCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  const auto observe = [&] {
    std::unique_ptr<TLoopbackServer> server;
    if (!c.script.empty()) {
      server = std::make_unique<TLoopbackServer>(
          std::vector<TServerScript>{c.script},
          c.https ? TTestCertificates::Trusted().Identity(c.certificate) : TServerIdentity{});
    }
    const std::uint16_t port = server ? server->Port() : ClosedPort();
    TRecordingWindow window;
    TWindowClient client(window);
    TUpdateRun run(window, client);
    return Observe(window, run, c.programFolder,
                   (c.https ? "https://" : "http://") + c.userInfo + "127.0.0.1:" + std::to_string(port) +
                       "/Downloads/");
  };
  const std::optional<std::string> observed = c.unprivileged ? RunAsUnprivilegedUser(observe) : observe();
  if (!observed) GTEST_SKIP() << "this system has no user \"nobody\" to run the case as";
  EXPECT_EQ(*observed, Expected(c.calls, c.installed, c.saved));
}

const std::string kPage = "<html><body>Forbudt</body></html>";
// A Windows program begins with "MZ".
const std::string kNew = "MZ new";
const std::string kLoginPage = "<html><body>Log ind for at bruge netværket</body></html>";
const int kNewSize = static_cast<int>(kNew.size());

std::string Quoted(const std::string& text) { return '"' + text + '"'; }

// A TLS server's script: the handshake, then the request and `response`,
// then `close`.
TServerScript OverTls(const std::string& response, TServerStep close = TServerStep::CloseNotify()) {
  return {TServerStep::StartTls(), TServerStep::ReadRequest(), TServerStep::Send(response), close};
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRunOutcomes,
    testing::Values(
        TRunCase{.name = "Done",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + Copies(kNewSize) + kIsDone,
                 .installed = Quoted(kNew),
                 .saved = "nothing"},
        // Nothing is installed that plainly is no program: an empty body, or
        // the login page that a hotel's network answers with.
        TRunCase{.name = "EmptyBody",
                 .script = Answers(Reply("200 OK", "", "")),
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        TRunCase{.name = "ALoginPage",
                 .script = Answers(Reply("200 OK", "Content-Type: text/html\r\n", kLoginPage)),
                 .calls = kStarts + GivenUpAtItsStart(static_cast<int>(kLoginPage.size())) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        // The copy cannot take 2 GiB: a body announced that large is not
        // even begun.
        TRunCase{.name = "TooLargeToInstall",
                 .script = {TServerStep::ReadRequest(),
                            TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\n"),
                            TServerStep::SendEndlessly("MZ" + std::string(65534, 'x'))},
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        TRunCase{.name = "OneByteOfAProgram",
                 .script = Answers(Reply("200 OK", "", "M")),
                 .calls = kStarts + Receives(1) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        // A path rooted at the current drive is on drive C:, as Wine takes
        // it for a program started there, never the host's root.
        TRunCase{.name = "ProgramFolderRootedAtTheCurrentDrive",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + Copies(kNewSize) + kIsDone,
                 .installed = Quoted(kNew),
                 .saved = "nothing",
                 .programFolder = "\\korvel\\"},
        TRunCase{.name = "NoProgramFolder",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kAsksToMoveByHand,
                 .installed = "\"old\"",
                 .saved = Quoted(kNew),
                 .programFolder = ""},
        // The program folder cannot be written: the old copy cannot be
        // replaced, and stays.
        TRunCase{.name = "OldCopyCannotBeReplaced",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .prepare = [](UpdateRunTest& test) { test.OpenToOthers(true); },
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + kAsksToMoveByHand,
                 .installed = "\"old\"",
                 .saved = Quoted(kNew),
                 .unprivileged = true},
        TRunCase{.name = "AFolderInThePlaceOfTheOldCopy",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .prepare =
                     [](UpdateRunTest& test) {
                       fs::remove(test.ProgramFolder() / "Plexaro35.exe");
                       fs::create_directory(test.ProgramFolder() / "Plexaro35.exe");
                     },
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + kAsksToMoveByHand,
                 .installed = "a folder",
                 .saved = Quoted(kNew)},
        TRunCase{.name = "NoOldCopy",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .prepare = [](UpdateRunTest& test) { fs::remove(test.ProgramFolder() / "Plexaro35.exe"); },
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + Copies(kNewSize) + kIsDone,
                 .installed = Quoted(kNew),
                 .saved = "nothing"},
        TRunCase{.name = "ErrorStatus",
                 .script = Answers(Reply("404 Not Found", "", "gone")),
                 .calls = kStarts + Receives(4) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        TRunCase{.name = "ConnectionRefused",
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing"},
        TRunCase{.name = "BodyCutShort",
                 .script = Answers("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nMZc"),
                 .prepare = [](UpdateRunTest& test) { test.work_.WriteFile("Plexaro35.exe", "earlier"); },
                 .calls = kStarts + Receives(10, 3) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "\"earlier\""},

        // A challenge answered without the means to authenticate delivers
        // its page as the body; the page is no program.
        TRunCase{
            .name = "ChallengeWithCredentialsInTheAddress",
            .script = Answers(Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"k\"\r\n", kPage)),
            .calls = kStarts + GivenUpAtItsStart(static_cast<int>(kPage.size())) + kDownloadFails,
            .installed = "\"old\"",
            .saved = "nothing",
            .userInfo = "user:secret@"},
        TRunCase{.name = "DoneOverTls",
                 .script = OverTls(Reply("200 OK", "", kNew)),
                 .calls = kStarts + Receives(kNewSize) + kDownloaded + kUpdates + Copies(kNewSize) + kIsDone,
                 .installed = Quoted(kNew),
                 .saved = "nothing",
                 .https = true},
        // A server that cannot prove it is the one asked for gets no
        // request, and nothing is saved.
        TRunCase{.name = "CertificateForAnotherName",
                 .script = OverTls(Reply("200 OK", "", kNew)),
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true,
                 .certificate = TCertificateKind::OtherName},
        TRunCase{.name = "ExpiredCertificate",
                 .script = OverTls(Reply("200 OK", "", kNew)),
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true,
                 .certificate = TCertificateKind::Expired},
        TRunCase{.name = "SelfSignedCertificate",
                 .script = OverTls(Reply("200 OK", "", kNew)),
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true,
                 .certificate = TCertificateKind::SelfSigned},
        TRunCase{.name = "AServerInTheClearOnTheHttpsPort",
                 .script = {TServerStep::Send(Reply("400 Bad Request", "", kPage)), TServerStep::AwaitClose()},
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true},
        // A counted body cut short fails however the TLS session ends.
        TRunCase{.name = "BodyCutShortByACloseNotify",
                 .script = OverTls("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nMZc"),
                 .calls = kStarts + Receives(10, 3) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true},
        TRunCase{.name = "BodyCutShortByATcpClose",
                 .script = OverTls("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nMZc", TServerStep::Close()),
                 .calls = kStarts + Receives(10, 3) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .https = true},
        TRunCase{.name = "WorkingFolderCannotBeWritten",
                 .script = Answers(Reply("200 OK", "", kNew)),
                 .prepare = [](UpdateRunTest& test) { test.OpenToOthers(false); },
                 // The file the body goes to cannot be made, so nothing is fetched.
                 .calls = kStarts + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .unprivileged = true}),
    CaseName<TRunCase>);

// The saved file already is the installed copy, put in place of the old
// one by the save's rename.
TEST_F(UpdateRunTest, TheWorkingFolderAsProgramFolderKeepsTheOnlyCopy) {
  prefix_.MapDrive('w', work_.Path());
  work_.WriteFile("Plexaro35.exe", "old");
  TLoopbackServer server({Answers(Reply("200 OK", "", kNew))});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick("w:\\", LoopbackUrl(server.Port(), "/Downloads/"));
  EXPECT_EQ(window.Calls, kStarts + Receives(kNewSize) + kDownloaded + kUpdates + kIsDone);
  EXPECT_EQ(ReadWholeFile(work_.Path() / "Plexaro35.exe"), kNew);
  EXPECT_FALSE(fs::exists(work_.Path() / "Plexaro35.new"));
}

// A base address with a line end (KORVEL_BASE_ADDRESS set so) would send
// a header line of its own: the download fails before anything is sent.
TEST_F(UpdateRunTest, ABaseAddressWithALineEndSendsNothing) {
  TLoopbackServer server({Answers(Reply("200 OK", "", kNew))});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick(kProgramFolder, LoopbackUrl(server.Port(), "/Downloads/\r\nX-Injected: 1\r\n/"));
  EXPECT_EQ(window.Calls, kStarts + kDownloadFails);
  EXPECT_EQ(server.Connections(), 0);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "old");
}

// A file record holds no longer name: the copy is not tried, and the old
// copy stays.
TEST_F(UpdateRunTest, AProgramFolderTooLongForAFileRecordKeepsTheOldCopy) {
  const std::string outer(130, 'a');
  const std::string inner(130, 'b');
  const fs::path folder = ProgramFolder() / outer / inner;
  fs::create_directories(folder);
  std::ofstream(folder / "Plexaro35.exe") << "old";
  TLoopbackServer server({Answers(Reply("200 OK", "", kNew))});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick("C:\\KORVEL\\" + outer + "\\" + inner + "\\", LoopbackUrl(server.Port(), "/Downloads/"));
  EXPECT_EQ(window.Calls, kStarts + Receives(kNewSize) + kDownloaded + kUpdates + kAsksToMoveByHand);
  EXPECT_EQ(ReadWholeFile(folder / "Plexaro35.exe"), "old");
  EXPECT_EQ(ReadWholeFile(work_.Path() / "Plexaro35.exe"), kNew);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(UpdateRunTest, TwoRunsInARowBothEndAsDone) {
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "MZ first")),
                           TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "MZ second")),
                           TServerStep::AwaitClose()}});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  const std::string base = LoopbackUrl(server.Port(), "/Downloads/");
  run.OKClick(kProgramFolder, base);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "MZ first");
  window.Calls.clear();
  run.OKClick(kProgramFolder, base);
  EXPECT_EQ(window.Calls, kStarts + Receives(9) + kDownloaded + kUpdates + Copies(9) + kIsDone);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "MZ second");
  EXPECT_FALSE(fs::exists(work_.Path() / "Plexaro35.exe"));
  client.CloseConnection();
  EXPECT_EQ(server.Connections(), 1);  // the second run went over the kept connection
}

TEST_F(UpdateRunTest, AStartDuringARunIsIgnored) {
  TLoopbackServer server({Answers(Reply("200 OK", "", kNew))});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  const std::string base = LoopbackUrl(server.Port(), "/Downloads/");
  int nestedClicks = 0;
  window.OnPump = [&] {
    EXPECT_TRUE(run.InProgress());
    ++nestedClicks;
    run.OKClick(kProgramFolder, base);
  };
  run.OKClick(kProgramFolder, base);
  EXPECT_GT(nestedClicks, 0);
  EXPECT_FALSE(run.InProgress());
  EXPECT_EQ(window.Calls, kStarts + Receives(kNewSize) + kDownloaded + kUpdates + Copies(kNewSize) + kIsDone);
  EXPECT_EQ(server.Connections(), 1);
}

// The user gives the download up ("Afbryd" or closing the window) while it
// runs: the run takes the download-failure path at once and saves nothing,
// also when the last bytes had already come.
TEST_F(UpdateRunTest, AUserWhoGivesUpGetsNothingSaved) {
  struct {
    const char* name;
    const char* lastCall;  // the user's close is taken after this call
    TCalls downloaded;     // what the window sees of the download before it ends
  } const cases[] = {
      // The close is taken before the connect; the first wait gives it up.
      {"BeforeTheConnect", "status  1. Download af Plexaro35", {"pump"}},
      // Every byte has come; nothing waits any more.
      {"AsTheLastBytesCome", "position 6", TCalls{"pump"} + Receives(kNewSize)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TLoopbackServer server({Answers(Reply("200 OK", "", kNew))});
    TRecordingWindow window;
    TWindowClient client(window);
    TDownloadPump pump(window);
    // It pumps once, at the first wait, and then only after a minute, so
    // that a slow machine adds no pumps to the calls.
    pump.IdleTimeOut = 60000;
    client.SetAntiFreeze(&pump);
    std::string last = c.lastCall;
    window.OnCall = [&](const std::string& call) { window.Ending = window.Ending || call == last; };
    TUpdateRun run(window, client);
    run.OKClick(kProgramFolder, LoopbackUrl(server.Port(), "/Downloads/"));
    EXPECT_EQ(window.Calls, kStarts + c.downloaded + kDownloadFails);
    EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "old");
    EXPECT_TRUE(fs::is_empty(work_.Path()));
    client.SetAntiFreeze(nullptr);
  }
}

}  // namespace
