// The whole promise of the program against Wine itself: a prefix that
// wineboot made, the setting that Wine's own "reg add" wrote, a program
// folder that Wine created, and a real Windows program in it. The program,
// on a virtual display, replaces it with the one the server holds, and the
// installed program then runs under Wine as the new version.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/fixtures/case_name.h"
#include "tests/fixtures/nginx_server.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/fixtures/updater_window.h"
#include "tests/fixtures/wine_prefix.h"
#include "tests/fixtures/x_display.h"

namespace {

namespace fs = std::filesystem;

struct TWineCase {
  std::string name;
  std::string programFolder;  // where Wine installs the old version, as Wine spells it
  std::string navn;           // the setting, as Wine writes it
  char drive = 0;             // a drive letter of its own, outside the prefix
};

void PrintTo(const TWineCase& wineCase, std::ostream* out) { *out << wineCase.name; }

class WineUpdateTest : public testing::TestWithParam<TWineCase> {
 protected:
  // Wine writes the setting, creates the program folder and copies the old
  // version into it, then ends its server so that user.reg holds the setting.
  void InstallOldVersion() {
    const TWineCase& wineCase = GetParam();
    if (wineCase.drive != 0) {
      fs::create_directories(folder_.Path() / "drive");
      prefix_.MapDrive(wineCase.drive, folder_.Path() / "drive");
    }
    const fs::path oldVersion = folder_.Path() / "version1.exe";
    ASSERT_EQ(BuildVersionProgram(1, oldVersion), "");
    ASSERT_TRUE(prefix_.Wine({"reg", "add", "HKCU\\Software\\KORVEL\\Program", "/v", "Navn", "/t", "REG_SZ",
                              "/d", wineCase.navn, "/f"}));
    ASSERT_TRUE(prefix_.Wine({"cmd", "/c", "mkdir", wineCase.programFolder}));
    ASSERT_TRUE(prefix_.Wine({"cmd", "/c", "copy", "/y", OnDriveZ(oldVersion), Installed()}));
    ASSERT_EQ(prefix_.Wine({Installed()}), "version 1\r\n");
    ASSERT_TRUE(prefix_.WaitForServer());
    ASSERT_NE(ReadWholeFile(prefix_.Path() / "user.reg").find("\"Navn\"="), std::string::npos);
  }

  void ServeNewVersion() {
    const fs::path newVersion = server_.Root() / "Downloads" / "Plexaro35.exe";
    ASSERT_EQ(BuildVersionProgram(2, newVersion), "");
  }

  // Starts the updater, clicks "Start", ends it from the final dialog
  // (EndFromTheDialog), and returns its status.
  std::optional<int> RunUpdater() {
    fs::create_directories(Work());
    TChildProcess program({KORVEL_UPDATER_PATH},
                          {{"DISPLAY", display_.Name()},
                           {"QT_QPA_PLATFORM", "xcb"},
                           {"XDG_RUNTIME_DIR", folder_.Path().string()},
                           {"WINEPREFIX", prefix_.Path().string()},
                           {"KORVEL_BASE_ADDRESS", server_.Url("/Downloads/")}},
                          Work().string());
    const auto window = display_.WaitForWindow(kMainWindow);
    if (!window) {
      ADD_FAILURE() << "the main window did not show";
      return std::nullopt;
    }
    Click(display_, *window, kStartButton);
    const auto dialog = display_.WaitForWindow(kDialog);
    if (!dialog) {
      ADD_FAILURE() << "the final dialog did not show";
      return std::nullopt;
    }
    return EndFromTheDialog(display_, program, *window, *dialog);
  }

  std::string Installed() const { return GetParam().programFolder + "\\Plexaro35.exe"; }
  fs::path Work() const { return folder_.Path() / "work"; }

  TTempFolder folder_;
  TWinePrefix prefix_;
  TNginxServer server_;
  TXDisplay display_;
};

TEST_P(WineUpdateTest, TheInstalledProgramRunsAsTheNewVersion) {
  ASSERT_NO_FATAL_FAILURE(InstallOldVersion());
  ASSERT_NO_FATAL_FAILURE(ServeNewVersion());
  EXPECT_EQ(RunUpdater(), 0);
  EXPECT_FALSE(fs::exists(Work() / "Plexaro35.exe"));
  // Run as Wine spelled the folder: a copy that went anywhere else leaves
  // the old version there.
  EXPECT_EQ(prefix_.Wine({Installed()}), "version 2\r\n");
}

INSTANTIATE_TEST_SUITE_P(Wine, WineUpdateTest,
                         testing::Values(TWineCase{.name = "APlainProgramFolder",
                                                   .programFolder = "C:\\Programmer\\KORVEL",
                                                   .navn = "C:\\Programmer\\KORVEL\\Korvel35.exe"},
                                         TWineCase{.name = "DanishLettersInTheFolder",
                                                   .programFolder = "C:\\Programmer\\KØRVEL æøå",
                                                   .navn = "C:\\Programmer\\KØRVEL æøå\\Korvel35.exe"},
                                         TWineCase{.name = "TheSettingInOtherLetterCases",
                                                   .programFolder = "C:\\Programmer\\KØRVEL æøå",
                                                   .navn = "c:\\PROGRAMMER\\kørvel ÆØÅ\\korvel35.EXE"},
                                         TWineCase{.name = "ASecondDriveLetter",
                                                   .programFolder = "D:\\KORVEL",
                                                   .navn = "D:\\KORVEL\\Korvel35.exe",
                                                   .drive = 'd'}),
                         CaseName<TWineCase>);

}  // namespace
