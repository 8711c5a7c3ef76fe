// The update run where another user is at work: a shared folder where that
// user left files under the updater's names and rewrites whatever they can,
// and a second run of the updater in the same folders. The program folder
// ends with the old copy or the served program, whole, and never with
// another user's bytes; nothing the run leaves is another user's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/folder_lock.h"
#include "tests/app/update_run_fixture.h"
#include "tests/fixtures/process.h"

namespace {

const std::string kServed = "MZ the served program";
const std::string kEvil = "EVIL";

// Another user's hand in a folder: every file of it that they can write
// (never through a link) is written over with their bytes.
void RewriteWhatCanBeWritten(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const int descriptor = open(entry.path().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) continue;
    if (pwrite(descriptor, kEvil.data(), kEvil.size(), 0) < 0) {
      // Whatever the file is, the next round tries again.
    }
    close(descriptor);
  }
}

class SharedFolderTest : public UpdateRunTest {
 protected:
  SharedFolderTest() {
    // A folder every user may write, as /tmp: the sticky bit lets nobody
    // remove or rename another's files.
    fs::permissions(work_.Path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    fs::permissions(work_.Path().parent_path(), fs::perms::others_exec, fs::perm_options::add);
  }

  // A file of the user "nobody" in the working folder, as they would leave it.
  void Plant(const std::string& name, const std::string& bytes, fs::perms permissions) const {
    const fs::path file = work_.Path() / name;
    std::ofstream(file) << bytes;
    ASSERT_EQ(chown(file.c_str(), nobody_->UserId, nobody_->GroupId), 0);
    fs::permissions(file, permissions, fs::perm_options::replace);
  }

  void SetUp() override {
    if (geteuid() != 0 || !nobody_) GTEST_SKIP() << "these cases run as root, beside the user \"nobody\"";
  }

  const std::optional<TOtherUser> nobody_ = Nobody();
};

// The updater run by root where another user left a file of the program's
// name that everyone may write, and rewrites every file they can.
TEST_F(SharedFolderTest, AnotherUsersFileAndHandsNeverReachTheProgram) {
  Plant("Plexaro35.exe", "MZ left by another user", static_cast<fs::perms>(0666));
  const TOtherUsersLoop rewriter([this] { RewriteWhatCanBeWritten(work_.Path()); });
  ASSERT_TRUE(rewriter.Running());
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::ofstream(ProgramFolder() / "Plexaro35.exe") << "old";
    const std::vector<std::string> calls = RunServing(kServed);
    EXPECT_EQ(calls.back(), "focus");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status  3. Download er fuldført"), calls.end());
    EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), kServed);
  }
}

// A link of the program's name to a file only root may read: the run
// replaces the link, reads nothing through it, and installs what it served.
TEST_F(SharedFolderTest, ALinkOfTheProgramsNameLeadsNowhere) {
  const fs::path secret = prefix_.Path() / "secret";
  std::ofstream(secret) << "MZ root's secret";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
  fs::create_symlink(secret, work_.Path() / "Plexaro35.exe");
  ASSERT_EQ(lchown((work_.Path() / "Plexaro35.exe").c_str(), nobody_->UserId, nobody_->GroupId), 0);

  RunServing(kServed);
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), kServed);
  EXPECT_EQ(ReadWholeFile(secret), "MZ root's secret");
  EXPECT_EQ(fs::status(secret).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The file left for the user to move is the runner's own, whoever had
// left a file of that name.
TEST_F(SharedFolderTest, TheFileToMoveByHandIsTheRunnersOwn) {
  Plant("Plexaro35.exe", "MZ left by another user", static_cast<fs::perms>(04777));
  const std::vector<std::string> calls = RunServing(kServed, "");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "status  1 objekt er downloadet"), calls.end());
  const fs::path saved = work_.Path() / "Plexaro35.exe";
  EXPECT_EQ(ReadWholeFile(saved), kServed);
  struct stat status {};
  ASSERT_EQ(lstat(saved.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, geteuid());
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(status.st_mode & 07777, 0644 & ~mask);
}

// Two updaters in one working folder: the second waits, its window alive,
// while the first is in the middle of its copy, and touches nothing of the
// first's until it has ended; both end as done, each installing its own
// program whole.
TEST_F(UpdateRunTest, ASecondRunWaitsForTheFirstAndLeavesItsFilesAlone) {
  const std::string first = "MZ first" + std::string(2 << 20, '1');
  const std::string second = "MZ second" + std::string(2 << 20, '2');
  TLoopbackServer firstServer({Answers(Reply("200 OK", "", first))});
  TLoopbackServer secondServer({Answers(Reply("200 OK", "", second))});
  int halfWay[2];
  int goOn[2];
  ASSERT_EQ(pipe(halfWay), 0);
  ASSERT_EQ(pipe(goOn), 0);
  const auto waitFor = [](int descriptor) {
    char byte = 0;
    return read(descriptor, &byte, 1) == 1;
  };
  const auto tell = [](int descriptor) { return write(descriptor, "!", 1) == 1; };

  // The first run, in a process of its own, stops half way through its
  // copy until it is told to go on.
  int firstEnded = -1;
  std::thread firstRun([&] {
    firstEnded = RunInChildProcess([&] {
      TRecordingWindow window;
      bool copying = false;
      bool toldHalfWay = false;
      window.OnCall = [&](const std::string& call) {
        copying = copying || call == "status  2. Opdatering af Plexaro";
        if (copying && !toldHalfWay && call == "position 1048576") {
          toldHalfWay = true;
          if (!tell(halfWay[1]) || !waitFor(goOn[0])) std::raise(SIGKILL);
        }
      };
      TWindowClient client(window);
      TUpdateRun run(window, client);
      run.OKClick(kProgramFolder, LoopbackUrl(firstServer.Port(), "/Downloads/"));
      if (window.Calls.back() != "focus" ||
          std::find(window.Calls.begin(), window.Calls.end(), "status  3. Download er fuldført") == window.Calls.end()) {
        std::raise(SIGKILL);
      }
    });
  });
  ASSERT_TRUE(waitFor(halfWay[0]));
  const fs::path partial = ProgramFolder() / "Plexaro35.new";
  EXPECT_TRUE(fs::exists(partial));

  // The second run waits: its window is pumped while it does; once it has
  // waited a while the first is told to go on.
  TRecordingWindow window;
  int pumps = 0;
  bool waited = false;
  window.OnPump = [&] {
    if (++pumps == 3) {
      waited = fs::exists(partial) && ReadWholeFile(ProgramFolder() / "Plexaro35.exe") == "old";
      ASSERT_TRUE(tell(goOn[1]));
    }
  };
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick(kProgramFolder, LoopbackUrl(secondServer.Port(), "/Downloads/"));
  firstRun.join();

  EXPECT_EQ(firstEnded, 0) << "the first run did not end as done";
  EXPECT_TRUE(waited) << "the second run did not wait with the first run's copy in place";
  EXPECT_EQ(window.Calls.back(), "focus");
  EXPECT_NE(std::find(window.Calls.begin(), window.Calls.end(), "status  3. Download er fuldført"),
            window.Calls.end());
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), second);
  for (const int descriptor : {halfWay[0], halfWay[1], goOn[0], goOn[1]}) close(descriptor);
}

// A user who gives the wait up ends the run as a failed download, with
// nothing touched.
TEST_F(UpdateRunTest, AfbrydWhileASecondRunWaitsEndsItWithNothingTouched) {
  TFolderLocks held(kProgramFolder);
  ASSERT_TRUE(held.TryTake());
  std::ofstream(fs::current_path() / "Plexaro35.new") << "MZ another run's";
  TRecordingWindow window;
  int pumps = 0;
  window.OnPump = [&] { window.Ending = ++pumps == 3; };
  TWindowClient client(window);
  TUpdateRun run(window, client);
  run.OKClick(kProgramFolder, LoopbackUrl(ClosedPort(), "/Downloads/"));
  const std::vector<std::string> expected = {"notice hidden", "cursor crHourGlass",
                                             "status  1. Download af Plexaro35", "pump", "pump", "pump",
                                             "cursor crArrow", "cursor crDefault",
                                             "status Downloadforbindelsen er afbrudt", "pump", "focus"};
  EXPECT_EQ(window.Calls, expected);
  EXPECT_EQ(ReadWholeFile(fs::current_path() / "Plexaro35.new"), "MZ another run's");
  EXPECT_EQ(ReadWholeFile(ProgramFolder() / "Plexaro35.exe"), "old");
}

}  // namespace
