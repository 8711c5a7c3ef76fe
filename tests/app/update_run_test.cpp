#include "app/update_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/download_client.h"
#include "http/custom_http.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/recording_window.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_prefix.h"

namespace {

namespace fs = std::filesystem;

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

// The progress of the block copy of a file of at most one block.
TCalls Copies(int size) {
  const std::string max = "max " + std::to_string(size);
  const std::string position = "position " + std::to_string(size);
  if (size == 0) return {max, "read max", position};
  return {max, position, "read max", position};
}

// "HTTP/1.1 <status>", the header lines, the length of the body and the body.
std::string Reply(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

TServerScript Answers(const std::string& response) {
  return {TServerStep::ReadRequest(), TServerStep::Send(response), TServerStep::Close()};
}

constexpr char kProgramFolder[] = "C:\\KORVEL\\";

// The working folder is a folder of the test's own; the program folder is
// C:\KORVEL of the test's Wine prefix, and holds the old copy.
class UpdateRunTest : public testing::Test {
 public:
  UpdateRunTest() {
    fs::create_directories(ProgramFolder());
    std::ofstream(ProgramFolder() / "Plexaro35.exe") << "old";
  }

  fs::path ProgramFolder() const { return prefix_.DriveC() / "KORVEL"; }

  // Lets the user "nobody" into the prefix and, with `writableWork`, write
  // in the working folder.
  void OpenToOthers(bool writableWork) const {
    fs::permissions(prefix_.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(work_.Path(),
                    writableWork ? fs::perms::all : fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
  }

  // The run's window calls, then what the two folders hold.
  std::string Observe(TRecordingWindow& window, TUpdateRun& run, const std::string& programFolder,
                      const std::string& baseAddress) const {
    run.OKClick(programFolder, baseAddress);
    std::string text;
    for (const std::string& call : window.Calls) text += call + "\n";
    return text + "program folder: " + Holds(ProgramFolder() / "Plexaro35.exe") +
           "\nworking folder: " + Holds(work_.Path() / "Plexaro35.exe") + "\n";
  }

  static std::string Holds(const fs::path& file) {
    if (fs::is_directory(file)) return "a folder";
    if (!fs::exists(file)) return "nothing";
    return '"' + ReadWholeFile(file) + '"';
  }

  static std::string Expected(const TCalls& calls, const std::string& installed, const std::string& saved) {
    std::string text;
    for (const std::string& call : calls) text += call + "\n";
    return text + "program folder: " + installed + "\nworking folder: " + saved + "\n";
  }

  TTestPrefix prefix_;
  TWorkingFolder work_;
};

// A client configured as the main window's, whose work notifications move
// the window's progress bar as the main window's handlers do.
class TWindowClient : public TKvHTTP {
 public:
  explicit TWindowClient(IUpdateWindow& window) {
    ConfigureDownloadClient(*this);
    OnWorkBegin = [&window](TKvComponent*, TWorkMode, std::int64_t total) {
      window.SetProgressMax(static_cast<std::int32_t>(total));
      window.SetProgressPosition(0);
      window.PumpMessages();
    };
    OnWork = [&window](TKvComponent*, TWorkMode, std::int64_t count) {
      window.SetProgressPosition(static_cast<std::int32_t>(count));
      window.PumpMessages();
    };
  }
};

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
};

void PrintTo(const TRunCase& runCase, std::ostream* out) { *out << runCase.name; }

class UpdateRunOutcomes : public UpdateRunTest, public testing::WithParamInterface<TRunCase> {};

TEST_P(UpdateRunOutcomes, ShowTheOutcomeAndLeaveTheFilesAsTheyShould) {
  const TRunCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  const auto observe = [&] {
    std::unique_ptr<TLoopbackServer> server;
    if (!c.script.empty()) server = std::make_unique<TLoopbackServer>(std::vector<TServerScript>{c.script});
    const std::uint16_t port = server ? server->Port() : ClosedPort();
    TRecordingWindow window;
    TWindowClient client(window);
    TUpdateRun run(window, client);
    return Observe(window, run, c.programFolder,
                   "http://" + c.userInfo + "127.0.0.1:" + std::to_string(port) + "/Downloads/");
  };
  const std::optional<std::string> observed = c.unprivileged ? RunAsUnprivilegedUser(observe) : observe();
  if (!observed) GTEST_SKIP() << "this system has no user \"nobody\" to run the case as";
  EXPECT_EQ(*observed, Expected(c.calls, c.installed, c.saved));
}

const std::string kPage = "<html><body>Forbudt</body></html>";

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateRunOutcomes,
    testing::Values(
        TRunCase{.name = "Done",
                 .script = Answers(Reply("200 OK", "", "new")),
                 .calls = kStarts + Receives(3) + kDownloaded + kUpdates + Copies(3) + kIsDone,
                 .installed = "\"new\"",
                 .saved = "nothing"},
        TRunCase{.name = "EmptyBody",
                 .script = Answers(Reply("200 OK", "", "")),
                 .calls = kStarts + kDownloaded + kUpdates + Copies(0) + kIsDone,
                 .installed = "\"\"",
                 .saved = "nothing"},
        TRunCase{.name = "NoProgramFolder",
                 .script = Answers(Reply("200 OK", "", "new")),
                 .calls = kStarts + Receives(3) + kDownloaded + kAsksToMoveByHand,
                 .installed = "\"old\"",
                 .saved = "\"new\"",
                 .programFolder = ""},
        TRunCase{.name = "OldCopyCannotBeDeleted",
                 .script = Answers(Reply("200 OK", "", "new")),
                 .prepare = [](UpdateRunTest& test) { test.OpenToOthers(true); },
                 .calls = kStarts + Receives(3) + kDownloaded + kUpdates + kAsksToMoveByHand,
                 .installed = "\"old\"",
                 .saved = "\"new\"",
                 .unprivileged = true},
        TRunCase{.name = "CopyFails",
                 .script = Answers(Reply("200 OK", "", "new")),
                 .prepare =
                     [](UpdateRunTest& test) {
                       fs::remove(test.ProgramFolder() / "Plexaro35.exe");
                       fs::create_directory(test.ProgramFolder() / "Plexaro35.exe");
                     },
                 .calls = kStarts + Receives(3) + kDownloaded + kUpdates + kAsksToMoveByHand,
                 .installed = "a folder",
                 .saved = "\"new\""},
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
                 .script = Answers("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"),
                 .prepare = [](UpdateRunTest& test) { test.work_.WriteFile("Plexaro35.exe", "earlier"); },
                 .calls = kStarts + Receives(10, 3) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "\"earlier\""},
        // A challenge answered without the means to authenticate delivers
        // its page as the body; the page is no program.
        TRunCase{
            .name = "ChallengeWithCredentialsInTheAddress",
            .script = Answers(Reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"k\"\r\n", kPage)),
            .calls = kStarts + Receives(static_cast<int>(kPage.size())) + kDownloadFails,
            .installed = "\"old\"",
            .saved = "nothing",
            .userInfo = "user:secret@"},
        TRunCase{.name = "WorkingFolderCannotBeWritten",
                 .script = Answers(Reply("200 OK", "", "new")),
                 .prepare = [](UpdateRunTest& test) { test.OpenToOthers(false); },
                 .calls = kStarts + Receives(3) + kDownloadFails,
                 .installed = "\"old\"",
                 .saved = "nothing",
                 .unprivileged = true}),
    CaseName<TRunCase>);

TEST_F(UpdateRunTest, TheWorkingFolderAsProgramFolderKeepsTheOnlyCopy) {
  prefix_.MapDrive('w', work_.Path());
  TLoopbackServer server({Answers(Reply("200 OK", "", "new"))});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick("w:\\", LoopbackUrl(server.Port(), "/Downloads/"));
  EXPECT_EQ(window.Calls, kStarts + Receives(3) + kDownloaded + kUpdates + kIsDone);
  EXPECT_EQ(ReadWholeFile(work_.Path() / "Plexaro35.exe"), "new");
}

TEST_F(UpdateRunTest, TwoRunsInARowBothEndAsDone) {
  TLoopbackServer server({{TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "first")),
                           TServerStep::ReadRequest(), TServerStep::Send(Reply("200 OK", "", "second")),
                           TServerStep::AwaitClose()}});
  TRecordingWindow window;
  TWindowClient client(window);
  TUpdateRun run(window, client);
  const std::string base = LoopbackUrl(server.Port(), "/Downloads/");
  run.OKClick(kProgramFolder, base);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "first");
  window.Calls.clear();
  run.OKClick(kProgramFolder, base);
  EXPECT_EQ(window.Calls, kStarts + Receives(6) + kDownloaded + kUpdates + Copies(6) + kIsDone);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "second");
  EXPECT_FALSE(fs::exists(work_.Path() / "Plexaro35.exe"));
  EXPECT_EQ(run.DownloadBuffer(), nullptr);  // released once saved
  client.CloseConnection();
  EXPECT_EQ(server.Connections(), 1);  // the second run went over the kept connection
}

TEST_F(UpdateRunTest, AStartDuringARunIsIgnored) {
  TLoopbackServer server({Answers(Reply("200 OK", "", "new"))});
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
  EXPECT_EQ(window.Calls, kStarts + Receives(3) + kDownloaded + kUpdates + Copies(3) + kIsDone);
  EXPECT_EQ(server.Connections(), 1);
}

}  // namespace
