#pragma once
// Loading libraries at run time, in Windows terms. The libraries are the
// modules the platform layer provides, registered by name; any other name
// fails like a library that is not installed.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/module_export.h"

namespace platform {

using HMODULE = std::uintptr_t;

// Makes a module loadable under `moduleName` (compared without regard to
// case) with these exports, replacing one of the same name.
void RegisterModule(const std::string& moduleName, std::vector<TModuleExport> exports);

// A handle to the module, or 0 with ERROR_MOD_NOT_FOUND as the last error.
// Every successful load counts; FreeLibrary releases one count.
HMODULE LoadLibrary(const std::string& moduleName);

// The export's address, or null with ERROR_PROC_NOT_FOUND as the last error.
FARPROC GetProcAddress(HMODULE module, const std::string& exportName);

bool FreeLibrary(HMODULE module);

}  // namespace platform
