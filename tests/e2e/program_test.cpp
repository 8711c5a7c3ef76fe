// The real program on a virtual display, driven like a user would.

#include <gtest/gtest.h>

#include "tests/fixtures/process.h"
#include "tests/fixtures/test_prefix.h"
#include "tests/fixtures/x_display.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kMainWindow = "^  KORVEL-35 Plexaro$";
constexpr const char* kErrorBox = "^KORVEL programkoder$";

class ProgramTest : public testing::Test {
 protected:
  std::unique_ptr<TChildProcess> StartProgram() {
    return std::make_unique<TChildProcess>(
        std::vector<std::string>{KORVEL_UPDATER_PATH},
        std::vector<std::pair<std::string, std::string>>{{"DISPLAY", display_.Name()},
                                                         {"WINEPREFIX", prefix_.Path().string()},
                                                         {"XDG_RUNTIME_DIR", prefix_.Path().string()},
                                                         {"QT_QPA_PLATFORM", "xcb"}});
  }

  // Gives the window the keyboard and types `keys` into it.
  void Type(const std::string& window, const std::vector<std::string>& keys) {
    std::vector<std::string> arguments{"windowfocus", "--sync", window, "key", "--delay", "50"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ASSERT_TRUE(display_.Xdotool(arguments));
  }

  TXDisplay display_;
  TTestPrefix prefix_;
};

TEST_F(ProgramTest, OpensWithStartFocusedAndEndsThroughAfbryd) {
  auto program = StartProgram();
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  // Tab from the focused Start button to Afbryd; Enter acts on Afbryd.
  Type(*window, {"Tab", "Return"});
  EXPECT_EQ(program->WaitForExit(10s), 0);
}

TEST_F(ProgramTest, ClickingAfbrydEndsTheProgram) {
  auto program = StartProgram();
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  ASSERT_TRUE(display_.Xdotool({"mousemove", "--window", *window, "--sync", "285", "149", "click", "1"}));
  EXPECT_EQ(program->WaitForExit(10s), 0);
}

TEST_F(ProgramTest, TheCloseKeyEndsTheProgram) {
  auto program = StartProgram();
  const auto window = display_.WaitForWindow(kMainWindow);
  ASSERT_TRUE(window);
  Type(*window, {"alt+F4"});
  EXPECT_EQ(program->WaitForExit(10s), 0);
}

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

}  // namespace
