/*
 * Checks the registry calls that open a key under HKEY_CURRENT_USER from the user hive written
 * into the test prefix, query a value's type and size, and close the handle, together with the
 * access and location rules that make an open fail. Each test builds its own hive through
 * prefix_.WriteUserHive, most with ProgramSettingSection holding the string value Navn.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/fixtures/test_prefix.h"

using namespace platform;

namespace {

constexpr const char* kKey = "Software\\KORVEL\\Program";

class RegistryTest : public testing::Test {
 protected:
  TTestPrefix prefix_;
};

TEST_F(RegistryTest, OpensAnExistingKeyAndQueriesItsValue) {
  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\p.exe\""));
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  DWORD type = 0;
  DWORD size = 0;
  // A null data pointer asks only for type and size, and "navn" finds Navn.
  ASSERT_EQ(RegQueryValueEx(key, "navn", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // "C:\p.exe" is eight UTF-16 units of 2 bytes each, and the terminator brings the total to 18.
  EXPECT_EQ(size, 18u);  // eight units and the terminator

  std::uint8_t small[4];
  DWORD smallSize = sizeof small;
  // A 4-byte buffer is too small for 18 bytes, so the call returns ERROR_MORE_DATA and rewrites
  // smallSize with the size needed.
  EXPECT_EQ(RegQueryValueEx(key, "Navn", &type, small, &smallSize), ERROR_MORE_DATA);
  EXPECT_EQ(smallSize, 18u);
  EXPECT_EQ(RegQueryValueEx(key, "Other", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Once closed, the handle is no longer valid.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, MissingHiveOrKeyIsNotFound) {
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // A hive that exists but holds only another key gives the same ERROR_FILE_NOT_FOUND as no hive
  // at all.
  prefix_.WriteUserHive("\n[Software\\\\Other] 1\n");
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, FullAccessToAHiveTheUserMayNotWriteIsRefused) {
  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\p.exe\""));
  // With the hive file read-only, KEY_ALL_ACCESS is refused while KEY_READ still opens the key.
  ASSERT_EQ(chmod(prefix_.UserHivePath().c_str(), 0444), 0);
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, RelativePrefixHoldsNoHive) {
  prefix_.WriteUserHive(ProgramSettingSection("\"C:\\\\p.exe\""));
  // WINEPREFIX names the prefix whose hive is read; a relative value finds no hive, so the key is
  // not found.
  setenv("WINEPREFIX", "relative/prefix", 1);
  HKEY key = 0;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
