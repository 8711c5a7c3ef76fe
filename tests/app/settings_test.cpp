#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "rtl/registry.h"
#include "tests/fixtures/case_name.h"
#include "tests/fixtures/failures.h"
#include "tests/fixtures/test_prefix.h"

namespace {

TEST(ProgramFolder, IsThePathUpToItsLastBackslashOrColon) {
  struct {
    const char* path;
    const char* folder;
  } const cases[] = {
      {"C:\\Apps\\Prog\\prog.exe", "C:\\Apps\\Prog\\"},
      {"D:prog.exe", "D:"},
      {"prog.exe", ""},
      {"C:\\Apps\\Prog\\", "C:\\Apps\\Prog\\"},
      {"", ""},
      {"C:\\a:b\\c", "C:\\a:b\\"},
      {"\\\\server\\share:x", "\\\\server\\share:"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramFolderOf(c.path), c.folder) << c.path;
}

struct SettingCase {
  const char* name;
  std::string hive;  // sections after the hive header; empty: no hive file at all
  const char* programPath;
};

void PrintTo(const SettingCase& settingCase, std::ostream* out) { *out << settingCase.name; }

class ReadProgramPathTest : public testing::TestWithParam<SettingCase> {
 protected:
  TTestPrefix prefix_;
};

TEST_P(ReadProgramPathTest, ReadsTheStoredPath) {
  if (!GetParam().hive.empty()) prefix_.WriteUserHive(GetParam().hive);
  EXPECT_EQ(ReadProgramPath(), GetParam().programPath);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ReadProgramPathTest,
    testing::Values(
        SettingCase{"NoHive", "", ""},
        SettingCase{"KeyMissing", "\n[Software\\\\KORVEL\\\\Other] 1\n\"Navn\"=\"C:\\\\x.exe\"\n", ""},
        SettingCase{"ValueMissing", "\n[Software\\\\KORVEL\\\\Program] 1\n\"Other\"=\"C:\\\\x.exe\"\n", ""},
        SettingCase{"String", ProgramSettingSection("\"C:\\\\Apps\\\\Prog\\\\prog.exe\""),
                    "C:\\Apps\\Prog\\prog.exe"},
        SettingCase{"ExpandableNotExpanded",
                    ProgramSettingSection("str(2):\"%ProgramFiles%\\\\Prog\\\\prog.exe\""),
                    "%ProgramFiles%\\Prog\\prog.exe"},
        SettingCase{"CutAtEmbeddedNul", ProgramSettingSection("\"C:\\\\Apps\\\\Prog\\\\prog.exe\\0gammel\""),
                    "C:\\Apps\\Prog\\prog.exe"},
        SettingCase{"UnterminatedHexString",
                    ProgramSettingSection("hex(1):43,00,3a,00,5c,00,70,00,2e,00,65,00,78,00,65,00"),
                    "C:\\p.exe"},
        SettingCase{"OddByteLeftOut", ProgramSettingSection("hex(2):43,00,3a,00,5c"), "C:"},
        SettingCase{"ZeroLength", ProgramSettingSection("hex(1):"), ""},
        SettingCase{"EmptyString", ProgramSettingSection("\"\""), ""},
        SettingCase{"DanishLetters", ProgramSettingSection("\"C:\\\\Pr\\xf8g\\\\\\x00c5ben.exe\""),
                    "C:\\Pr\xc3\xb8g\\\xc3\x85"
                    "ben.exe"},
        SettingCase{"ZeroLengthOfAnotherType", ProgramSettingSection("hex:"), ""}),
    CaseName<SettingCase>);

TEST(ReadProgramPath, AValueOfAnotherTypeFails) {
  TTestPrefix prefix;
  for (const char* data : {"dword:00000001", "hex:01,02", "str(7):\"a\\0\""}) {
    prefix.WriteUserHive(ProgramSettingSection(data));
    SCOPED_TRACE(data);
    ExpectFailure<ERegistryException>([] { ReadProgramPath(); }, "Invalid data type for 'Navn'");
  }
}

TEST(ReadProgramPath, RefusedFullAccessIsLikeAMissingKey) {
  TTestPrefix prefix;
  prefix.WriteUserHive(ProgramSettingSection("dword:00000001"));
  ASSERT_EQ(chmod(prefix.UserHivePath().c_str(), 0444), 0);
  EXPECT_EQ(ReadProgramPath(), "");
}

TEST(DownloadBaseAddress, IsTheMakersFolderUnlessConfigured) {
  unsetenv("KORVEL_BASE_ADDRESS");
  EXPECT_EQ(DownloadBaseAddress(), "http://www.korvel.dk/Downloads/");
  setenv("KORVEL_BASE_ADDRESS", "http://127.0.0.1:8080/Downloads/", 1);
  EXPECT_EQ(DownloadBaseAddress(), "http://127.0.0.1:8080/Downloads/");
  setenv("KORVEL_BASE_ADDRESS", "http://127.0.0.1:8080/mirror", 1);
  EXPECT_EQ(DownloadBaseAddress(), "http://127.0.0.1:8080/mirror/");
  setenv("KORVEL_BASE_ADDRESS", "", 1);
  EXPECT_EQ(DownloadBaseAddress(), "http://www.korvel.dk/Downloads/");
  unsetenv("KORVEL_BASE_ADDRESS");
}

}  // namespace
