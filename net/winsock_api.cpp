/*
 * Keeps the process-wide state behind the socket library: the loaded module's handle, an optional
 * IPv6 helper module, and the table of name-resolution functions. LoadSocketLibrary must succeed
 * before any Winsock entry point is first called, since BindEntryPoint reads the stored handle and
 * fails while it is zero. LoadNameFunctions loads the socket library itself, then fills the name
 * table from it or from the helper module.
 */
#include "net/winsock_api.h"

#include "net/transport_exceptions.h"
#include "rtl/format.h"

TKvWinsockEntryPoints Winsock;

namespace {

constexpr const char* kSocketLibraryName = "WS2_32.DLL";
constexpr const char* kIPv6LibraryName = "Wship6.dll";

std::atomic<platform::HMODULE> socketLibrary{0};
// Set only when GetAddrInfoW came from the helper module, so UnloadNameFunctions frees nothing it
// did not load.
std::atomic<platform::HMODULE> ipv6Library{0};
std::atomic<bool> nameFunctionsAvailable{false};
TKvNameFunctions nameFunctions;

template <typename Function>
Function Lookup(platform::HMODULE library, const char* name) {
  return reinterpret_cast<Function>(platform::GetProcAddress(library, name));
}

}  // namespace

platform::FARPROC BindEntryPoint(const char* name) {
  const std::string title = Format("Error on call to Winsock2 library function %s", {name});
  const platform::HMODULE library = socketLibrary.load();
  if (library == 0) throw EKvWinsockStubError(platform::WSANOTINITIALISED, title);
  const platform::FARPROC function = platform::GetProcAddress(library, name);
  if (function == nullptr) throw EKvWinsockStubError(platform::WSAEINVAL, title);
  return function;
}

void LoadSocketLibrary() {
  if (socketLibrary.load() != 0) return;
  platform::DWORD code = 0;
  const platform::HMODULE library = platform::LoadLibrary(kSocketLibraryName);
  if (library != 0) {
    // Stored before WSAStartup, which is itself bound through BindEntryPoint and would fail on a
    // zero handle.
    socketLibrary.store(library);
    platform::WSADATA data;
    code = static_cast<platform::DWORD>(Winsock.WSAStartup(0x0202, &data));
    if (code != 0) {
      // On failure the handle is cleared and the module freed, so the check below reports
      // WSAStartup's code.
      socketLibrary.store(0);
      platform::FreeLibrary(library);
    }
  } else {
    code = platform::GetLastError();
  }
  if (socketLibrary.load() == 0) {
    throw EKvWinsockStubError(code, Format("Error on loading Winsock2 library (%s)", {kSocketLibraryName}));
  }
}

void UnloadSocketLibrary() {
  if (const platform::HMODULE library = socketLibrary.exchange(0); library != 0) {
    // Looked up directly, since the handle is already cleared and binding through the Winsock
    // table could fail.
    platform::FARPROC cleanup = platform::GetProcAddress(library, "WSACleanup");
    if (cleanup != nullptr) reinterpret_cast<decltype(&platform::WSACleanup)>(cleanup)();
    platform::FreeLibrary(library);
  }
}

void LoadNameFunctions() {
  nameFunctionsAvailable = false;
  platform::OSVERSIONINFO version;
  platform::GetVersionEx(version);
  // Leaves the functions unavailable on non-NT platforms and on NT major version 4 or lower.
  if (version.dwPlatformId != platform::VER_PLATFORM_WIN32_NT || version.dwMajorVersion <= 4) return;
  LoadSocketLibrary();
  platform::HMODULE library = socketLibrary.load();
  auto getAddrInfo = Lookup<decltype(&platform::GetAddrInfoW)>(library, "GetAddrInfoW");
  if (getAddrInfo == nullptr) {
    if (const platform::HMODULE ipv6 = platform::LoadLibrary(kIPv6LibraryName); ipv6 != 0) {
      ipv6Library.store(ipv6);
      library = ipv6;
      getAddrInfo = Lookup<decltype(&platform::GetAddrInfoW)>(library, "GetAddrInfoW");
    }
  }
  if (getAddrInfo != nullptr) {
    nameFunctions.GetAddrInfoW = getAddrInfo;
    nameFunctions.GetNameInfoW = Lookup<decltype(&platform::GetNameInfoW)>(library, "GetNameInfoW");
    nameFunctions.FreeAddrInfoW = Lookup<decltype(&platform::FreeAddrInfoW)>(library, "FreeAddrInfoW");
    // All three are needed; a partial set is cleared below, which also frees any helper module.
    if (nameFunctions.GetNameInfoW != nullptr && nameFunctions.FreeAddrInfoW != nullptr) {
      nameFunctionsAvailable = true;
      return;
    }
  }
  UnloadNameFunctions();
}

void UnloadNameFunctions() {
  nameFunctionsAvailable = false;
  nameFunctions = TKvNameFunctions{};
  if (const platform::HMODULE ipv6 = ipv6Library.exchange(0); ipv6 != 0) platform::FreeLibrary(ipv6);
}

bool NameFunctionsAvailable() { return nameFunctionsAvailable.load(); }

const TKvNameFunctions& NameFunctions() { return nameFunctions; }
