#pragma once
// The Windows Sockets library as the transport reaches it: "WS2_32.DLL"
// loaded at run time, each function bound by its exported name at its first
// call, and the name-resolution functions looked up when the library loads.

#include <atomic>

#include "platform/loader.h"
#include "platform/winsock.h"

// Looks `name` up in the loaded socket library. Fails with
// EKvWinsockStubError "Error on call to Winsock2 library function <name>":
// code 10093 when the library is not loaded, 10022 when it has no such
// export.
platform::FARPROC BindEntryPoint(const char* name);

// An entry point of the table: its first call binds it, later calls go
// straight to the function.
template <typename Signature>
class TKvEntryPoint;

template <typename Result, typename... Arguments>
class TKvEntryPoint<Result(Arguments...)> {
 public:
  using TFunction = Result (*)(Arguments...);

  explicit TKvEntryPoint(const char* name) : name_(name) {}

  Result operator()(Arguments... arguments) { return Bound()(arguments...); }
  // The function itself, bound first where it is not yet.
  TFunction Function() { return Bound(); }

 private:
  TFunction Bound() {
    TFunction function = function_.load(std::memory_order_acquire);
    if (function == nullptr) {
      function = reinterpret_cast<TFunction>(BindEntryPoint(name_));
      function_.store(function, std::memory_order_release);
    }
    return function;
  }

  const char* name_;
  std::atomic<TFunction> function_{nullptr};
};

// The functions of the socket library that the transport calls.
struct TKvWinsockEntryPoints {
  TKvEntryPoint<decltype(platform::WSAStartup)> WSAStartup{"WSAStartup"};
  TKvEntryPoint<decltype(platform::WSACleanup)> WSACleanup{"WSACleanup"};
  TKvEntryPoint<decltype(platform::WSAGetLastError)> WSAGetLastError{"WSAGetLastError"};
  TKvEntryPoint<decltype(platform::socket)> socket{"socket"};
  TKvEntryPoint<decltype(platform::bind)> bind{"bind"};
  TKvEntryPoint<decltype(platform::connect)> connect{"connect"};
  TKvEntryPoint<decltype(platform::recv)> recv{"recv"};
  TKvEntryPoint<decltype(platform::send)> send{"send"};
  TKvEntryPoint<decltype(platform::select)> select{"select"};
  TKvEntryPoint<decltype(platform::shutdown)> shutdown{"shutdown"};
  TKvEntryPoint<decltype(platform::closesocket)> closesocket{"closesocket"};
  TKvEntryPoint<decltype(platform::getsockopt)> getsockopt{"getsockopt"};
  TKvEntryPoint<decltype(platform::setsockopt)> setsockopt{"setsockopt"};
  TKvEntryPoint<decltype(platform::getsockname)> getsockname{"getsockname"};
  TKvEntryPoint<decltype(platform::getpeername)> getpeername{"getpeername"};
  TKvEntryPoint<decltype(platform::htons)> htons{"htons"};
  TKvEntryPoint<decltype(platform::ntohs)> ntohs{"ntohs"};
  TKvEntryPoint<decltype(platform::gethostbyname)> gethostbyname{"gethostbyname"};
};
extern TKvWinsockEntryPoints Winsock;

// Loads "WS2_32.DLL" and starts Windows Sockets 2.2, once; fails with
// EKvWinsockStubError "Error on loading Winsock2 library (WS2_32.DLL)".
void LoadSocketLibrary();
// Stops Windows Sockets and unloads the library.
void UnloadSocketLibrary();

// Looks up the name-resolution functions; NameFunctionsAvailable tells
// whether all three were found.
void LoadNameFunctions();
void UnloadNameFunctions();

struct TKvNameFunctions {
  decltype(&platform::GetAddrInfoW) GetAddrInfoW = nullptr;
  decltype(&platform::FreeAddrInfoW) FreeAddrInfoW = nullptr;
  decltype(&platform::GetNameInfoW) GetNameInfoW = nullptr;
};
bool NameFunctionsAvailable();
const TKvNameFunctions& NameFunctions();
