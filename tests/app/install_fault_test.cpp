// The install never loses the program: whatever fails on the way (a disk
// that fills, a file the system will not let anyone replace, the process
// killed in the middle of the copy), the program folder holds the old copy
// or the new one byte for byte, nothing half-written is left behind, and
// the next run cleans up after an interrupted one and ends as done.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/update_run_fixture.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/disk_faults.h"
#include "tests/fixtures/process.h"

namespace {

constexpr char kMoveByHand[] = " 1 objekt er downloadet";
constexpr char kDownloadFailed[] = "Downloadforbindelsen er afbrudt";
constexpr char kDone[] = " 3. Download er fuldført";

// A program of `size` bytes: "MZ", then bytes that differ from block to
// block and from one `seed` to the next, so a lost or mixed block shows.
std::string Program(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 1024 * 13 + static_cast<std::size_t>(seed) * 101) & 0xFF);
  }
  return bytes.replace(0, 2, "MZ");
}

const std::string kOld = Program(100 * 1024, 1);
const std::string kNew = Program(200 * 1024, 2);

// Room for the old copy and half the new one.
constexpr std::uint64_t kSmallDiskSize = 200 * 1024;

// What the user saw at the end of a run.
struct TOutcome {
  std::string status;
  std::string dialog;  // empty: none
  bool noticeShown = false;
};

TOutcome OutcomeOf(const std::vector<std::string>& calls) {
  TOutcome outcome;
  for (const std::string& call : calls) {
    if (call.starts_with("status ")) outcome.status = call.substr(7);
    if (call.starts_with("dialog ")) outcome.dialog = call.substr(7, call.find(" at ") - 7);
    if (call == "notice shown" || call == "notice hidden") outcome.noticeShown = call == "notice shown";
  }
  return outcome;
}

class InstallFaultTest : public UpdateRunTest {
 protected:
  InstallFaultTest() { std::ofstream(Installed(), std::ios::binary) << kOld; }

  fs::path Installed() const { return ProgramFolder() / "Plexaro35.exe"; }
  fs::path Saved() const { return fs::current_path() / "Plexaro35.exe"; }

  // Whether `folder` holds anything but the files named.
  static std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<TSmallDisk> disk_;
};

TEST_F(InstallFaultTest, AProgramFolderThatFillsKeepsTheOldCopy) {
  disk_ = std::make_unique<TSmallDisk>(ProgramFolder(), kSmallDiskSize);
  if (!disk_->Mounted()) GTEST_SKIP() << "no disk can be mounted here";
  std::ofstream(Installed(), std::ios::binary) << kOld;

  const TOutcome outcome = OutcomeOf(RunServing(kNew));
  EXPECT_EQ(outcome.status, kMoveByHand);
  EXPECT_EQ(outcome.dialog, "Flyt objektet manuelt til programmappen");
  EXPECT_TRUE(outcome.noticeShown);
  EXPECT_EQ(ReadWholeFile(Installed()), kOld);
  EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{"Plexaro35.exe"});
  EXPECT_EQ(ReadWholeFile(Saved()), kNew);  // whole, for the move by hand
}

TEST_F(InstallFaultTest, AWorkingFolderThatFillsKeepsTheFileOfAnEarlierRun) {
  disk_ = std::make_unique<TSmallDisk>(work_.Path() / "disk", kSmallDiskSize);
  if (!disk_->Mounted()) GTEST_SKIP() << "no disk can be mounted here";
  fs::current_path(work_.Path() / "disk");
  const std::string earlier = Program(100 * 1024, 3);
  std::ofstream(Saved(), std::ios::binary) << earlier;

  const TOutcome outcome = OutcomeOf(RunServing(kNew));
  EXPECT_EQ(outcome.status, kDownloadFailed);
  EXPECT_EQ(outcome.dialog, "");
  EXPECT_EQ(ReadWholeFile(Saved()), earlier);
  EXPECT_EQ(Entries(fs::current_path()), std::vector<std::string>{"Plexaro35.exe"});
  EXPECT_EQ(ReadWholeFile(Installed()), kOld);
}

// The system refuses to replace the old copy: it stays, and the user is
// asked to move the new one by hand.
TEST_F(InstallFaultTest, AnOldCopyThatCannotBeReplacedStays) {
  const TImmutableFile immutable(Installed());
  if (!immutable.Immutable()) GTEST_SKIP() << "files cannot be made immutable here";

  const TOutcome outcome = OutcomeOf(RunServing(kNew));
  EXPECT_EQ(outcome.status, kMoveByHand);
  EXPECT_EQ(outcome.dialog, "Flyt objektet manuelt til programmappen");
  EXPECT_EQ(ReadWholeFile(Installed()), kOld);
  EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{"Plexaro35.exe"});
  EXPECT_EQ(ReadWholeFile(Saved()), kNew);
}

// The new copy keeps the old one's permission bits, but none that would
// run it as another user; run by root, it is handed to the old copy's
// owner.
TEST_F(InstallFaultTest, TheNewCopyKeepsThePermissionsOfTheOldOne) {
  const std::optional<TOtherUser> nobody = Nobody();
  const bool handOver = geteuid() == 0 && nobody;
  if (handOver) {
    ASSERT_EQ(chown(Installed().c_str(), nobody->UserId, nobody->GroupId), 0);
  }
  fs::permissions(Installed(),
                  fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_all | fs::perms::group_read |
                      fs::perms::group_exec,
                  fs::perm_options::replace);
  EXPECT_EQ(OutcomeOf(RunServing(kNew)).status, kDone);
  EXPECT_EQ(ReadWholeFile(Installed()), kNew);
  EXPECT_EQ(fs::status(Installed()).permissions(),
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  struct stat status {};
  ASSERT_EQ(stat(Installed().c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, handOver ? nobody->UserId : geteuid());
}

constexpr char kDownloading[] = "status  1. Download af Plexaro35";
constexpr char kUpdating[] = "status  2. Opdatering af Plexaro";

// Where the process was killed: the window call after which it died, and
// which copy the program folder must hold then.
struct TKillCase {
  std::string name;
  std::string step = kUpdating;  // the status text from which on the call counts
  std::string lastCall;          // a progress position stands for the first at or past it
  bool installed;                // the new copy is in place
};

// Whether `call` is the last call of a kill case.
bool Reached(const std::string& call, const std::string& lastCall) {
  constexpr std::string_view kPosition = "position ";
  if (call.starts_with(kPosition) && lastCall.starts_with(kPosition)) {
    return std::stoll(call.substr(kPosition.size())) >= std::stoll(lastCall.substr(kPosition.size()));
  }
  return call == lastCall;
}

void PrintTo(const TKillCase& killCase, std::ostream* out) { *out << killCase.name; }

class KilledRun : public InstallFaultTest, public testing::WithParamInterface<TKillCase> {};

// A large file, killed after one window call of its run after another: a
// crash, a logout or a power cut in the middle of the download or the
// install. The next run removes what was left and ends as done.
TEST_P(KilledRun, LeavesTheOldOrTheNewCopyAndTheNextRunEndsAsDone) {
  const std::string large = Program(2 * 1024 * 1024, 4);
  const TKillCase& c = GetParam();
  TLoopbackServer server({Answers(Reply("200 OK", "", large))});
  const std::string base = LoopbackUrl(server.Port(), "/Downloads/");

  const int ended = RunInChildProcess([&] {
    TRecordingWindow window;
    bool inStep = false;
    window.OnCall = [&](const std::string& call) {
      inStep = inStep || call == c.step;
      if (inStep && Reached(call, c.lastCall)) std::raise(SIGKILL);
    };
    TWindowClient client(window);
    TUpdateRun run(window, client);
    run.OKClick(kProgramFolder, base);
  });
  ASSERT_EQ(ended, 128 + SIGKILL) << "the run was not killed where it should have been";
  EXPECT_EQ(ReadWholeFile(Installed()), c.installed ? large : kOld);

  const TOutcome next = OutcomeOf(RunServing(kNew));
  EXPECT_EQ(next.status, kDone);
  EXPECT_EQ(ReadWholeFile(Installed()), kNew);
  EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{"Plexaro35.exe"});
  EXPECT_TRUE(Entries(work_.Path()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Points, KilledRun,
    testing::Values(TKillCase{.name = "HalfWayThroughTheDownload",
                              .step = kDownloading,
                              .lastCall = "position 1048576",
                              .installed = false},
                    TKillCase{.name = "AfterTheSave", .lastCall = kUpdating, .installed = false},
                    TKillCase{.name = "BeforeTheFirstBlock", .lastCall = "max 2097152", .installed = false},
                    TKillCase{.name = "AfterTheFirstBlock", .lastCall = "position 1024", .installed = false},
                    TKillCase{.name = "HalfWay", .lastCall = "position 1048576", .installed = false},
                    TKillCase{.name = "AfterTheLastBlock", .lastCall = "position 2097152", .installed = false},
                    TKillCase{.name = "BeforeTheRename", .lastCall = "read max", .installed = false},
                    TKillCase{.name = "AfterTheInstall", .lastCall = "status  3. Download er fuldført", .installed = true}),
    CaseName<TKillCase>);

// Both folders hold what an interrupted run left: it goes, and the run
// ends as done.
TEST_F(InstallFaultTest, TheNextRunRemovesWhatAnInterruptedOneLeft) {
  std::ofstream(ProgramFolder() / "Plexaro35.new") << "MZ half";
  std::ofstream(work_.Path() / "Plexaro35.new") << "MZ half";
  EXPECT_EQ(OutcomeOf(RunServing(kNew)).status, kDone);
  EXPECT_EQ(ReadWholeFile(Installed()), kNew);
  EXPECT_EQ(Entries(ProgramFolder()), std::vector<std::string>{"Plexaro35.exe"});
  EXPECT_TRUE(Entries(work_.Path()).empty());
}

// What holds the name of the file written beside the target is replaced,
// never written through: a symbolic link there leads nowhere the run writes.
TEST_F(InstallFaultTest, ALinkInThePlaceOfTheFileWrittenBesideIsNotFollowed) {
  const fs::path elsewhere = prefix_.Path() / "elsewhere.exe";
  std::ofstream(elsewhere) << "elsewhere";
  fs::create_symlink(elsewhere, ProgramFolder() / "Plexaro35.new");
  fs::create_symlink(elsewhere, work_.Path() / "Plexaro35.new");
  EXPECT_EQ(OutcomeOf(RunServing(kNew)).status, kDone);
  EXPECT_EQ(ReadWholeFile(elsewhere), "elsewhere");
  EXPECT_EQ(ReadWholeFile(Installed()), kNew);
}

}  // namespace
