/*
 * Keeps one process-wide table of named modules, each with named exports and a load count. Every
 * entry point reaches it through Modules() and holds its mutex. RegisterModule adds a module or
 * replaces its exports, and LoadLibrary finds a module by name regardless of case and counts the
 * load. GetProcAddress and FreeLibrary accept a handle only while that count is above zero.
 */
#include "platform/loader.h"

#include <map>
#include <mutex>

#include "platform/built_in_modules.h"
#include "platform/code_page.h"

namespace platform {

namespace {

struct TModule {
  std::string Name;
  std::vector<TModuleExport> Exports;
  int LoadCount = 0;
};

struct TModuleTable {
  std::mutex lock;
  std::map<HMODULE, TModule> modules;
  // Handles begin at 0x10000 and step by 0x10000, so none is 0, the value LoadLibrary returns on
  // failure.
  HMODULE next = 0x10000;
};

TModuleTable& Modules() {
  static TModuleTable table;
  // The modules the platform layer provides.
  static const bool builtInRegistered = [] {
    for (TBuiltInModule& module : BuiltInModules()) {
      table.modules.emplace(table.next, TModule{std::move(module.Name), std::move(module.Exports), 0});
      table.next += 0x10000;
    }
    return true;
  }();
  (void)builtInRegistered;
  return table;
}

}  // namespace

void RegisterModule(const std::string& moduleName, std::vector<TModuleExport> exports) {
  TModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  // A name matching regardless of case keeps its handle and load count and only gets new exports.
  for (auto& [handle, module] : table.modules) {
    if (SameTextFolded(module.Name, moduleName)) {
      module.Exports = std::move(exports);
      return;
    }
  }
  table.modules.emplace(table.next, TModule{moduleName, std::move(exports), 0});
  table.next += 0x10000;
}

HMODULE LoadLibrary(const std::string& moduleName) {
  TModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  for (auto& [handle, module] : table.modules) {
    if (SameTextFolded(module.Name, moduleName)) {
      ++module.LoadCount;
      return handle;
    }
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return 0;
}

FARPROC GetProcAddress(HMODULE module, const std::string& exportName) {
  TModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  const auto found = table.modules.find(module);
  // A handle never loaded, or freed as often as loaded, is refused. Its module stays in the table,
  // and a later LoadLibrary returns the same handle.
  if (found == table.modules.end() || found->second.LoadCount == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  for (const TModuleExport& entry : found->second.Exports) {
    // Export names must match exactly, letter case included.
    if (entry.Name == exportName) return entry.Address;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

bool FreeLibrary(HMODULE module) {
  TModuleTable& table = Modules();
  std::lock_guard guard(table.lock);
  const auto found = table.modules.find(module);
  if (found == table.modules.end() || found->second.LoadCount == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // A count of zero does not remove the module from the table.
  --found->second.LoadCount;
  return true;
}

}  // namespace platform
