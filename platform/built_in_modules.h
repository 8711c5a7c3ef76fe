#pragma once
// The modules that the platform layer provides, which the loader knows
// from the start. Kept apart from the loader, so that the loader needs no
// module's header and a module needs only its exports' type.

#include <string>
#include <vector>

#include "platform/module_export.h"

namespace platform {

struct TBuiltInModule {
  std::string Name;
  std::vector<TModuleExport> Exports;
};

std::vector<TBuiltInModule> BuiltInModules();

}  // namespace platform
