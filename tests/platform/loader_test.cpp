/*
 * Checks the module table: RegisterModule makes a named set of exports available, LoadLibrary
 * finds the module by name without regard to case, GetProcAddress looks exports up by exact name,
 * and FreeLibrary ends the handle's use.
 */
#include "platform/loader.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

void Probe() {}

TEST(Loader, ProvidesRegisteredModulesByName) {
  RegisterModule("TEST_PROBE.DLL", {{"Probe", &Probe}});
  const HMODULE module = LoadLibrary("test_probe.dll");
  ASSERT_NE(module, 0u);
  EXPECT_EQ(GetProcAddress(module, "Probe"), &Probe);
  EXPECT_EQ(GetProcAddress(module, "probe"), nullptr);  // export names are exact
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(module));
  // The module is already freed, so a second FreeLibrary fails and later lookups through the same
  // handle return null.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "Probe"), nullptr);  // no longer loaded
}

TEST(Loader, AnUnknownModuleIsNotFound) {
  // An unregistered name fails with a zero handle and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(LoadLibrary("security.dll"), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

}  // namespace
