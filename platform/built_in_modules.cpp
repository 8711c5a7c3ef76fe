/*
 * Lists the loader's built-in modules: WS2_32.DLL alone, with the Winsock exports.
 */
#include "platform/built_in_modules.h"

#include "platform/winsock.h"

namespace platform {

std::vector<TBuiltInModule> BuiltInModules() { return {{"WS2_32.DLL", WinsockExports()}}; }

}  // namespace platform
