// The real program on a virtual display, driven like a user would.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/loopback_server.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/signed_programs.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/test_certificates.h"
#include "tests/fixtures/test_prefix.h"
#include "tests/fixtures/tinyproxy_server.h"
#include "tests/fixtures/updater_window.h"
#include "tests/fixtures/x_display.h"

namespace {

using namespace std::chrono_literals;

namespace fs = std::filesystem;


class ProgramTest : public testing::Test {
 protected:
  // Starts the program, through `launcher` (a command that runs the
  // command after it) when one is given.
  std::unique_ptr<TChildProcess> StartProgram(std::vector<std::pair<std::string, std::string>> environment = {},
                                              const std::string& workingFolder = {},
                                              std::vector<std::string> launcher = {},
                                              const std::string& errorFile = {}) {
    // No session bus: where the desktop starts one on demand (dbus-x11),
    // the window's screen-reader bridge would start a bus that outlives the
    // program, and a tracer that follows the program's children waits for it.
    environment.insert(environment.end(),
                       {{"DISPLAY", display_.Name()},
                        {"WINEPREFIX", prefix_.Path().string()},
                        {"XDG_RUNTIME_DIR", prefix_.Path().string()},
                        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (prefix_.Path() / "no-bus").string()},
                        {"QT_QPA_PLATFORM", "xcb"}});
    launcher.emplace_back(KORVEL_UPDATER_PATH);
    return std::make_unique<TChildProcess>(launcher, environment, workingFolder, errorFile);
  }

  // Gives the window the keyboard and types `keys` into it.
  void Type(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"windowfocus", "--sync", window, "key", "--delay", "50"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ASSERT_TRUE(display_.Xdotool(arguments));
  }

  void Click(const std::string& window, TPoint point) { ASSERT_TRUE(::Click(display_, window, point)); }

  TXDisplay display_;
  TTestPrefix prefix_;
};

// The ways a user ends the program from its main window.
struct TEndingCase {
  std::string name;
  std::vector<std::string> keys;  // typed into the window, or
  std::optional<TPoint> click;    // a click at this point of it
};

void PrintTo(const TEndingCase& endingCase, std::ostream* out) { *out << endingCase.name; }

class ProgramEndTest : public ProgramTest, public testing::WithParamInterface<TEndingCase> {};

TEST_P(ProgramEndTest, EndsWithStatusZero) {
  auto program = StartProgram();
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  if (GetParam().click) {
    Click(*window, *GetParam().click);
  } else {
    Type(*window, GetParam().keys);
  }
  EXPECT_EQ(program->WaitForExit(10s), 0);
}

// The first case tabs from the focused Start button to Afbryd, where Enter acts.
INSTANTIATE_TEST_SUITE_P(ByTheUser, ProgramEndTest,
                         testing::Values(TEndingCase{.name = "StartIsFocusedAndEnterOnAfbrydEnds",
                                                     .keys = {"Tab", "Return"}},
                                         TEndingCase{.name = "ClickingAfbrydEnds", .click = kAfbrydButton},
                                         TEndingCase{.name = "TheCloseKeyEnds", .keys = {"alt+F4"}}),
                         CaseName<TEndingCase>);

TEST_F(ProgramTest, ASettingOfTheWrongTypeShowsTheErrorBoxBeforeTheWindow) {
  prefix_.WriteUserHive(ProgramSettingSection("dword:00000001"));
  auto program = StartProgram();
  const auto box = display_.WaitForWindow(kErrorBox);
  ASSERT_TRUE(box);
  EXPECT_FALSE(display_.HasWindow(kMainWindow));
  Type(*box, {"Return"});
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  EXPECT_FALSE(display_.HasWindow(kErrorBox));
  Type(*window, {"alt+F4"});
  EXPECT_EQ(program->WaitForExit(10s), 0);
}

// A program's bytes: "MZ", as every Windows program begins, then bytes that
// differ from block to block, so a lost or repeated block shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 1024 * 13) & 0xFF);
  bytes.replace(0, 2, "MZ");
  return bytes;
}

// The program installed as C:\Programmer\KORVEL\Korvel35.exe, started in a
// working folder of its own, with the download server of the test.
class UpdateTest : public ProgramTest {
 protected:
  // With an identity the server serves https with it.
  explicit UpdateTest(std::int64_t rate = 0, const TServerIdentity& tls = {}) : server_(rate, tls) {
    prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\Programmer\\\\KORVEL\\\\Korvel35.exe\""));
    fs::create_directories(Installed().parent_path());
    std::ofstream(Installed()) << "the old copy";
  }

  fs::path Installed() const { return prefix_.DriveC() / "Programmer" / "KORVEL" / "Plexaro35.exe"; }
  fs::path Saved() const { return work_.Path() / "Plexaro35.exe"; }
  void Serve(const std::string& bytes) const {
    std::ofstream(server_.Root() / "Downloads" / "Plexaro35.exe") << bytes;
  }

  std::unique_ptr<TChildProcess> StartUpdater(std::vector<std::pair<std::string, std::string>> environment = {},
                                              std::vector<std::string> launcher = {}) {
    environment.emplace_back("KORVEL_BASE_ADDRESS", server_.Url("/Downloads/"));
    return StartProgram(environment, work_.Path().string(), std::move(launcher));
  }

  // Clicks "Start", waits for the final dialog and ends the program from it
  // (EndFromTheDialog); the program's exit status.
  std::optional<int> RunToTheEnd(TChildProcess& program) {
    const auto window = display_.WaitForWindow(kMainWindow);
    if (!window) return std::nullopt;
    Click(*window, kStartButton);
    const auto dialog = display_.WaitForWindow(kDialog);
    if (!dialog) return std::nullopt;
    return EndFromTheDialog(display_, program, *window, *dialog);
  }

  // Whether the progress bar is filled to its end: the right part of its
  // inner row (the left part lies under the dialog) is of one colour, and
  // not of the status strip's beside it.
  bool BarIsFull(const std::string& window) {
    const std::string shot = (work_.Path() / "window.png").string();
    const auto taken =
        RunCommand({"env", "DISPLAY=" + display_.Name(), "import", "-window", window, shot}, 10s);
    const auto colours = RunCommand(
        {"convert", shot, "-format", "%[pixel:p{330,194}] %[pixel:p{362,194}] %[pixel:p{371,194}]", "info:"},
        10s);
    if (!taken || !colours) return false;
    std::istringstream words(*colours);
    std::string left, right, strip;
    words >> left >> right >> strip;
    return left == right && left != strip;
  }

  TNginxServer server_;
  TTempFolder work_;
};

TEST_F(UpdateTest, AGoodRunInstallsTheFileAndSaysSo) {
  const std::string file = Pattern(300 * 1024 + 7);
  Serve(file);
  auto program = StartUpdater();
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  Click(*window, kStartButton);
  const auto dialog = display_.WaitForWindow(kDialog);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(BarIsFull(*window));
  EXPECT_EQ(ReadWholeFile(Installed()), file);
  EXPECT_FALSE(fs::exists(Saved()));
  EXPECT_EQ(EndFromTheDialog(display_, *program, *window, *dialog), 0);
}

TEST_F(UpdateTest, AnUpdateThroughTheUsersProxyInstallsTheFile) {
  const std::string file = Pattern(200 * 1024);
  Serve(file);
  const TTinyproxyServer proxy("bruger", "hemlig");
  auto program =
      StartUpdater({{"http_proxy", "http://bruger:hem%6Cig@127.0.0.1:" + std::to_string(proxy.Port())},
                    {"no_proxy", ""}});
  EXPECT_EQ(RunToTheEnd(*program), 0);
  EXPECT_EQ(ReadWholeFile(Installed()), file);
  EXPECT_NE(proxy.Log().find("/Downloads/Plexaro35.exe"), std::string::npos);
}

// The server serves https, with a certificate from the authority that the
// program trusts through SSL_CERT_FILE.
class HttpsUpdateTest : public UpdateTest {
 protected:
  HttpsUpdateTest() : UpdateTest(0, TTestCertificates::Trusted().Identity(TCertificateKind::Good)) {}
};

TEST_F(HttpsUpdateTest, AnUpdateOverHttpsInstallsTheFile) {
  const std::string file = Pattern(300 * 1024 + 7);
  Serve(file);
  auto program = StartProgram({{"KORVEL_BASE_ADDRESS", server_.Url("/Downloads/", "localhost")},
                               {"SSL_CERT_FILE", TTestCertificates::Trusted().AuthorityFile().string()}},
                              work_.Path().string());
  ASSERT_EQ(RunToTheEnd(*program), 0);
  EXPECT_EQ(ReadWholeFile(Installed()), file);
  EXPECT_FALSE(fs::exists(Saved()));
}

// Over https as over http, an update must carry the installed program's
// publisher.
class SignedUpdateTest : public HttpsUpdateTest {
 protected:
  SignedUpdateTest() {
    fs::copy_file(TSignedPrograms::Made().Path(TSignedProgram::ByPublisher, 1), Installed(),
                  fs::copy_options::overwrite_existing);
  }

  // Starts the program to download `served`, its standard error to Errors().
  std::unique_ptr<TChildProcess> StartToDownload(TSignedProgram served) {
    Serve(ReadWholeFile(TSignedPrograms::Made().Path(served, 2)));
    return StartProgram({{"KORVEL_BASE_ADDRESS", server_.Url("/Downloads/", "localhost")},
                         {"SSL_CERT_FILE", TTestCertificates::Trusted().AuthorityFile().string()}},
                        work_.Path().string(), {}, Errors().string());
  }
  fs::path Errors() const { return prefix_.Path() / "errors.txt"; }
};

// Another publisher's program is refused, with the reason on standard
// error, and the old copy stays.
TEST_F(SignedUpdateTest, AnotherPublishersProgramIsRefused) {
  const std::string old = ReadWholeFile(Installed());
  auto program = StartToDownload(TSignedProgram::ByOtherPublisher);
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  Click(*window, kStartButton);
  // Enter ends the program once the run has ended with the focus on
  // Afbryd; before that it reaches the Start button, which ignores it.
  std::optional<int> status;
  for (int attempt = 0; attempt < 100 && !status; ++attempt) {
    display_.Xdotool({"windowfocus", "--sync", *window, "key", "Return"});
    status = program->WaitForExit(200ms);
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(ReadWholeFile(Errors()).find("the new program is not signed by the installed program's publisher\n"),
            std::string::npos);
  EXPECT_EQ(ReadWholeFile(Installed()), old);
  EXPECT_FALSE(fs::exists(Saved()));
}

// The publisher's program under its renewed certificate is installed.
TEST_F(SignedUpdateTest, ThePublishersRenewedCertificateIsTaken) {
  auto program = StartToDownload(TSignedProgram::ByRenewedPublisher);
  ASSERT_EQ(RunToTheEnd(*program), 0);
  EXPECT_EQ(ReadWholeFile(Installed()),
            ReadWholeFile(TSignedPrograms::Made().Path(TSignedProgram::ByRenewedPublisher, 2)));
}

TEST_F(UpdateTest, AnErrorStatusLeavesTheProgramFolderAloneAndShowsNoDialog) {
  auto program = StartUpdater();  // nothing to serve: 404
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  Click(*window, kStartButton);
  // Enter closes the program once the run has ended with the focus on
  // Afbryd; before that it reaches the Start button, which ignores it.
  bool dialogShown = false;
  std::optional<int> status;
  for (int attempt = 0; attempt < 100 && !status; ++attempt) {
    dialogShown = dialogShown || display_.HasWindow(kDialog);
    display_.Xdotool({"windowfocus", "--sync", *window, "key", "Return"});
    status = program->WaitForExit(200ms);
  }
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(dialogShown);
  EXPECT_EQ(ReadWholeFile(Installed()), "the old copy");
  EXPECT_FALSE(fs::exists(Saved()));
}

// The lines of `log` that hold every one of `parts`, by their line numbers.
std::vector<std::size_t> LinesWith(const std::vector<std::string>& log, const std::vector<std::string>& parts) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < log.size(); ++i) {
    bool all = true;
    for (const std::string& part : parts) all = all && log[i].find(part) != std::string::npos;
    if (all) found.push_back(i);
  }
  return found;
}

// Read from the system calls of a real run: each file is written whole and
// synced before it is renamed into place, its folder is synced after, and
// only then does the downloaded copy go; the old copy is never deleted or
// written.
TEST_F(UpdateTest, TheInstallIsOnDiskBeforeTheDownloadedCopyGoes) {
  Serve(Pattern(20 * 1024 + 3));
  const TTempFolder traces;
  const std::string log = (traces.Path() / "calls").string();
  // Leak detection cannot run under a tracer (the sanitizer build's).
  auto program = StartUpdater({{"ASAN_OPTIONS", "detect_leaks=0"}}, {"strace", "-f", "-qq", "-y", "-o", log, "-e",
                                   "trace=openat,write,fsync,fdatasync,rename,renameat,renameat2,unlink,unlinkat"});
  ASSERT_EQ(RunToTheEnd(*program), 0);
  ASSERT_EQ(ReadWholeFile(Installed()), Pattern(20 * 1024 + 3));

  std::vector<std::string> calls;
  std::istringstream lines(ReadWholeFile(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const std::string work = fs::canonical(work_.Path()).string();
  const std::string folder = fs::canonical(Installed().parent_path()).string();
  const auto first = [&](const std::vector<std::string>& parts) {
    const auto found = LinesWith(calls, parts);
    return found.empty() ? calls.size() : found.front();
  };
  const auto last = [&](const std::vector<std::string>& parts) {
    const auto found = LinesWith(calls, parts);
    return found.empty() ? calls.size() : found.back();
  };
  const std::size_t steps[] = {
      last({"write(", "<" + work + "/Plexaro35.new>"}),
      first({"fsync(", "<" + work + "/Plexaro35.new>"}),
      first({"rename", "Plexaro35.new\"", "Plexaro35.exe\""}),
      first({"fsync(", "<" + work + ">"}),
      last({"write(", "<" + folder + "/Plexaro35.new>"}),
      first({"fsync(", "<" + folder + "/Plexaro35.new>"}),
      first({"rename", "KORVEL/Plexaro35.new\"", "KORVEL/Plexaro35.exe\""}),
      first({"fsync(", "<" + folder + ">"}),
      first({"unlink", "\"Plexaro35.exe\""}),
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    ASSERT_LT(steps[i], calls.size()) << "step " << i << " is missing";
    if (i > 0) {
      EXPECT_LT(steps[i - 1], steps[i]) << "step " << i << " comes too early";
    }
  }
  EXPECT_TRUE(LinesWith(calls, {"unlink", "KORVEL/Plexaro35.exe"}).empty());
  EXPECT_TRUE(LinesWith(calls, {"KORVEL/Plexaro35.exe", "O_TRUNC"}).empty());
}

// Where a download waits, each at another moment.
struct TWaitingServer {
  std::string name;
  TServerScript script;  // empty: a listener that never answers the connect
  bool nameLookup = false;  // a name server that never answers instead
};

// A counted body of ten megabytes that comes a byte every 10 ms.
TServerScript Drip() {
  TServerScript script = {TServerStep::ReadRequest(),
                          TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000\r\n\r\nMZ")};
  for (int i = 0; i < 3000; ++i) {
    script.push_back(TServerStep::Pause(10));
    script.push_back(TServerStep::Send("x"));
  }
  script.push_back(TServerStep::AwaitClose());
  return script;
}

const TWaitingServer kWaitingServers[] = {
    {.name = "SilentAfterTheConnect", .script = {TServerStep::AwaitClose()}},
    {.name = "SilentInsideTheHead",
     .script = {TServerStep::ReadRequest(), TServerStep::Send("HTTP/1.1 200 OK\r\nContent-Le"),
                TServerStep::AwaitClose()}},
    {.name = "ADripOfACountedBody", .script = Drip()},
    {.name = "AConnectNobodyAnswers", .script = {}},
    {.name = "ANameThatNeverResolves", .script = {}, .nameLookup = true},
};

// How the user ends the program.
enum class TEnding { Afbryd, CloseButton };

class GivingUpTest : public UpdateTest, public testing::WithParamInterface<std::tuple<TWaitingServer, TEnding>> {
 protected:
  ~GivingUpTest() override {
    if (!resolverFile_.empty()) fs::remove(resolverFile_);
  }

  fs::path resolverFile_;
};

// Whatever the server does, "Afbryd" or the window manager's close button
// during the download ends the program at once, long before any limit of
// the download's own; nothing is saved and the old copy stays.
TEST_P(GivingUpTest, EndsTheProgramAtOnceAndChangesNothing) {
  const auto& [server, ending] = GetParam();
  std::unique_ptr<TLoopbackServer> loopback;
  std::unique_ptr<TUnacceptingListener> unaccepting;
  std::unique_ptr<TSilentUdpPort> nameServer;
  std::string baseAddress;
  std::vector<std::string> launcher;
  int connectsBefore = 0;
  if (server.nameLookup) {
    // The program runs with a name server of its own, which never answers:
    // its file of name servers is replaced in a mount namespace of its own.
    nameServer = std::make_unique<TSilentUdpPort>(53);
    if (!nameServer->Bound()) GTEST_SKIP() << "port 53 cannot be taken here";
    const fs::path resolver = work_.Path().parent_path() / (work_.Path().filename().string() + ".resolv.conf");
    std::ofstream(resolver) << "nameserver 127.0.0.1\noptions timeout:30 attempts:2\n";
    resolverFile_ = resolver;
    launcher = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
                "mount --bind " + resolver.string() + " /etc/resolv.conf && exec \"$0\""};
    baseAddress = "http://download.korvel.test/Downloads/";
  } else if (server.script.empty()) {
    unaccepting = std::make_unique<TUnacceptingListener>();
    connectsBefore = unaccepting->WaitingConnects();
    baseAddress = LoopbackUrl(unaccepting->Port(), "/Downloads/");
  } else {
    loopback = std::make_unique<TLoopbackServer>(std::vector<TServerScript>{server.script});
    baseAddress = LoopbackUrl(loopback->Port(), "/Downloads/");
  }
  auto program = StartProgram({{"KORVEL_BASE_ADDRESS", baseAddress}}, work_.Path().string(), launcher);
  const auto window = display_.WaitForWindow(kMainWindow);
  if (!window && nameServer) GTEST_SKIP() << "no mount namespace can be made here";
  ASSERT_TRUE(window);
  Click(*window, kStartButton);
  // The download waits: for the answer to its name, to its connect, or to
  // its request.
  const auto waiting = [&] {
    if (nameServer) return nameServer->Asked();
    return loopback ? loopback->Received(0).ends_with("\r\n\r\n") : unaccepting->WaitingConnects() > connectsBefore;
  };
  for (int look = 0; look < 200 && !waiting(); ++look) program->WaitForExit(50ms);
  ASSERT_TRUE(waiting()) << "the download never began";

  // Far below the download's own limits (a minute of silence, two of an
  // unanswered connect, hours of the drip).
  std::optional<int> status;
  if (ending == TEnding::Afbryd) {
    Click(*window, kAfbrydButton);
    status = program->WaitForExit(10s);
  } else {
    // Qt on a display without a window manager now and then drops a close
    // request (a bare Qt window does too), so the request goes again, as a
    // user would click again, until the program has ended.
    for (int request = 0; request < 50 && !status; ++request) {
      ASSERT_TRUE(display_.RequestClose(*window));
      status = program->WaitForExit(200ms);
    }
  }
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadWholeFile(Installed()), "the old copy");
  EXPECT_TRUE(fs::is_empty(work_.Path()));
}

INSTANTIATE_TEST_SUITE_P(
    WhileTheDownloadWaits, GivingUpTest,
    testing::Combine(testing::ValuesIn(kWaitingServers), testing::Values(TEnding::Afbryd, TEnding::CloseButton)),
    [](const testing::TestParamInfo<GivingUpTest::ParamType>& parameter) {
      return std::get<0>(parameter.param).name +
             (std::get<1>(parameter.param) == TEnding::Afbryd ? "Afbryd" : "CloseButton");
    });

}  // namespace
