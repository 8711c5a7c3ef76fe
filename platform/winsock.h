#pragma once
// Windows Sockets 2 in Windows terms over the host's sockets: Winsock
// constants, structures and error codes (WSAGetLastError), a 64-entry
// descriptor set for select, and no SIGPIPE ever. The program reaches these
// through the loader's built-in module "WS2_32.DLL"; WinsockExports lists them.

#include <cstdint>
#include <vector>

#include "platform/kernel.h"
#include "platform/module_export.h"

namespace platform {

using SOCKET = std::uintptr_t;
using WORD = std::uint16_t;
using u_short = std::uint16_t;
using u_long = std::uint32_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_UNSPEC_WS = 0;
inline constexpr int AF_INET_WS = 2;
inline constexpr int AF_INET6_WS = 23;
inline constexpr int SOCK_STREAM_WS = 1;
inline constexpr int IPPROTO_TCP_WS = 6;
inline constexpr int SOL_SOCKET_WS = 0xFFFF;
inline constexpr int SO_REUSEADDR_WS = 0x0004;
inline constexpr int SO_TYPE_WS = 0x1008;
inline constexpr int TCP_NODELAY_WS = 0x0001;
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;
inline constexpr int FD_SETSIZE_WS = 64;

// Windows Sockets error codes.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

struct WSADATA {
  WORD wVersion = 0;
  WORD wHighVersion = 0;
};

struct in_addr_ws {
  std::uint8_t bytes[4];
};
struct in6_addr_ws {
  std::uint8_t bytes[16];
};

// Socket addresses in the Windows layout (plain data: zero them with {});
// ports in network byte order.
struct sockaddr_ws {
  u_short sa_family;
  char sa_data[26];
};
struct sockaddr_in_ws {
  u_short sin_family;
  u_short sin_port;
  in_addr_ws sin_addr;
  char sin_zero[8];
};
struct sockaddr_in6_ws {
  u_short sin6_family;
  u_short sin6_port;
  u_long sin6_flowinfo;
  in6_addr_ws sin6_addr;
  u_long sin6_scope_id;
};
static_assert(sizeof(sockaddr_in_ws) == 16);
static_assert(sizeof(sockaddr_in6_ws) == 28);

struct fd_set_ws {
  unsigned fd_count = 0;
  SOCKET fd_array[FD_SETSIZE_WS] = {};
};

struct timeval_ws {
  long tv_sec = 0;
  long tv_usec = 0;
};

struct ADDRINFOW {
  int ai_flags = 0;
  int ai_family = 0;
  int ai_socktype = 0;
  int ai_protocol = 0;
  std::size_t ai_addrlen = 0;
  char16_t* ai_canonname = nullptr;
  sockaddr_ws* ai_addr = nullptr;
  ADDRINFOW* ai_next = nullptr;
};

struct hostent_ws {
  char* h_name = nullptr;
  char** h_aliases = nullptr;
  short h_addrtype = 0;
  short h_length = 0;
  char** h_addr_list = nullptr;
};

// The exported calls, with Windows signatures and results. Blocking calls
// end when another thread closes the socket.
int WSAStartup(WORD versionRequested, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int code);
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET socket, const sockaddr_ws* address, int length);
int connect(SOCKET socket, const sockaddr_ws* address, int length);
int recv(SOCKET socket, char* buffer, int length, int flags);
int send(SOCKET socket, const char* buffer, int length, int flags);
// `timeout` null waits without limit.
int select(int ignored, fd_set_ws* readSet, fd_set_ws* writeSet, fd_set_ws* exceptSet,
           const timeval_ws* timeout);
int shutdown(SOCKET socket, int how);
int closesocket(SOCKET socket);
int getsockopt(SOCKET socket, int level, int option, char* value, int* length);
int setsockopt(SOCKET socket, int level, int option, const char* value, int length);
int getsockname(SOCKET socket, sockaddr_ws* address, int* length);
int getpeername(SOCKET socket, sockaddr_ws* address, int* length);
u_short htons(u_short value);
u_short ntohs(u_short value);
// Returns 0 or a Windows Sockets error code (11001 for an unknown host).
int GetAddrInfoW(const char16_t* nodeName, const char16_t* serviceName, const ADDRINFOW* hints,
                 ADDRINFOW** result);
void FreeAddrInfoW(ADDRINFOW* addressInfo);
int GetNameInfoW(const sockaddr_ws* address, int length, char16_t* host, DWORD hostLength, char16_t* service,
                 DWORD serviceLength, int flags);
// The host entry of the calling thread, or null with the error set.
hostent_ws* gethostbyname(const char* name);

// The exports of "WS2_32.DLL".
std::vector<TModuleExport> WinsockExports();

}  // namespace platform
