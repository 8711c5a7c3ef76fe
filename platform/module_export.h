#pragma once
// What a module of the platform layer offers: its exports by name.

#include <string>

namespace platform {

using FARPROC = void (*)();

struct TModuleExport {
  std::string Name;
  FARPROC Address = nullptr;
};

}  // namespace platform
