/*
 * Implements the Winsock calls that the loader exports, by translating each one to the host's BSD
 * socket call. Windows families, addresses and option names are converted to host forms on the way
 * in (HostFamily, ToHostAddress, ToHostOption), and addresses are converted back on the way out
 * (FromHostAddress). A SOCKET is the host descriptor itself. Errors go through Fail into the
 * thread's last-error slot, which WSAGetLastError reads; errno values are translated by
 * WinsockErrorFromErrno. recv, send, select and connect wait out EINTR. Resolver results are
 * copied into heap ADDRINFOW lists that FreeAddrInfoW releases.
 */
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "platform/code_page.h"
#include "platform/winsock_error.h"

#undef htons
#undef ntohs

namespace platform {

namespace {

// Returns SOCKET_ERROR so callers can write `return Fail(...)`.
int Fail(int code) {
  SetLastError(static_cast<DWORD>(code));
  return SOCKET_ERROR;
}

int FailWithErrno() { return Fail(WinsockErrorFromErrno(errno)); }

int Descriptor(SOCKET socket) { return static_cast<int>(socket); }

// Unknown families give -1, which every caller checks.
int HostFamily(int family) {
  return family == AF_INET_WS     ? AF_INET
         : family == AF_INET6_WS  ? AF_INET6
         : family == AF_UNSPEC_WS ? AF_UNSPEC
                                  : -1;
}

// Windows socket address to the host's; false for an unknown family.
bool ToHostAddress(const sockaddr_ws* address, int length, sockaddr_storage& host, socklen_t& hostLength) {
  // Zeroing leaves the unused bytes of the host structure cleared.
  std::memset(&host, 0, sizeof host);
  if (address == nullptr) return false;
  // The length must cover the whole Windows structure, 16 bytes for IPv4. Ports are copied
  // unchanged because both layouts keep network byte order.
  if (address->sa_family == AF_INET_WS && length >= static_cast<int>(sizeof(sockaddr_in_ws))) {
    const auto* in = reinterpret_cast<const sockaddr_in_ws*>(address);
    auto* out = reinterpret_cast<sockaddr_in*>(&host);
    out->sin_family = AF_INET;
    out->sin_port = in->sin_port;
    std::memcpy(&out->sin_addr, in->sin_addr.bytes, 4);
    hostLength = sizeof(sockaddr_in);
    return true;
  }
  if (address->sa_family == AF_INET6_WS && length >= static_cast<int>(sizeof(sockaddr_in6_ws))) {
    const auto* in = reinterpret_cast<const sockaddr_in6_ws*>(address);
    auto* out = reinterpret_cast<sockaddr_in6*>(&host);
    out->sin6_family = AF_INET6;
    out->sin6_port = in->sin6_port;
    out->sin6_flowinfo = in->sin6_flowinfo;
    std::memcpy(&out->sin6_addr, in->sin6_addr.bytes, 16);
    out->sin6_scope_id = in->sin6_scope_id;
    hostLength = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

// The host's socket address in the Windows layout; false when it does not fit.
bool FromHostAddress(const sockaddr* host, sockaddr_ws* address, int* length) {
  // `*length` is the caller's capacity on entry and the bytes written on exit.
  if (host->sa_family == AF_INET && *length >= static_cast<int>(sizeof(sockaddr_in_ws))) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(host);
    sockaddr_in_ws out{};
    out.sin_family = AF_INET_WS;
    out.sin_port = in->sin_port;
    std::memcpy(out.sin_addr.bytes, &in->sin_addr, 4);
    // The structure is built in a zeroed local, so its padding and sin_zero reach the caller as
    // zeros.
    std::memcpy(address, &out, sizeof out);
    *length = sizeof out;
    return true;
  }
  if (host->sa_family == AF_INET6 && *length >= static_cast<int>(sizeof(sockaddr_in6_ws))) {
    const auto* in = reinterpret_cast<const sockaddr_in6*>(host);
    sockaddr_in6_ws out{};
    out.sin6_family = AF_INET6_WS;
    out.sin6_port = in->sin6_port;
    out.sin6_flowinfo = in->sin6_flowinfo;
    std::memcpy(out.sin6_addr.bytes, &in->sin6_addr, 16);
    out.sin6_scope_id = in->sin6_scope_id;
    std::memcpy(address, &out, sizeof out);
    *length = sizeof out;
    return true;
  }
  return false;
}

// Winsock option levels and names to the host's; false when unknown.
bool ToHostOption(int level, int option, int& hostLevel, int& hostOption) {
  // Only these three options are known; others fail with WSAENOPROTOOPT.
  if (level == SOL_SOCKET_WS && option == SO_TYPE_WS) {
    hostLevel = SOL_SOCKET, hostOption = SO_TYPE;
  } else if (level == SOL_SOCKET_WS && option == SO_REUSEADDR_WS) {
    hostLevel = SOL_SOCKET, hostOption = SO_REUSEADDR;
  } else if (level == IPPROTO_TCP_WS && option == TCP_NODELAY_WS) {
    hostLevel = IPPROTO_TCP, hostOption = TCP_NODELAY;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
  // WSAStartup reports errors by its return value, not through the last error, and holds no state;
  // WSACleanup has nothing to undo.
  if (data == nullptr) return WSAEFAULT;
  data->wVersion = versionRequested;
  // 0x0202 is version 2.2.
  data->wHighVersion = 0x0202;
  return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int code) { SetLastError(static_cast<DWORD>(code)); }

SOCKET socket(int family, int type, int protocol) {
  const int hostFamily = HostFamily(family);
  // AF_UNSPEC is accepted in resolver hints but cannot make a socket.
  if (hostFamily < 0 || hostFamily == AF_UNSPEC) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM_WS) {
    Fail(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  // SOCK_CLOEXEC keeps the descriptor from being inherited across exec. The protocol number is
  // passed on unchanged.
  const int descriptor = ::socket(hostFamily, SOCK_STREAM | SOCK_CLOEXEC, protocol);
  if (descriptor < 0) {
    FailWithErrno();
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(descriptor);
}

int bind(SOCKET socket, const sockaddr_ws* address, int length) {
  sockaddr_storage host;
  socklen_t hostLength = 0;
  // An unknown family or a too-short length is reported as WSAEFAULT.
  if (!ToHostAddress(address, length, host, hostLength)) return Fail(WSAEFAULT);
  return ::bind(Descriptor(socket), reinterpret_cast<sockaddr*>(&host), hostLength) == 0 ? 0
                                                                                         : FailWithErrno();
}

int connect(SOCKET socket, const sockaddr_ws* address, int length) {
  sockaddr_storage host;
  socklen_t hostLength = 0;
  if (!ToHostAddress(address, length, host, hostLength)) return Fail(WSAEFAULT);
  if (::connect(Descriptor(socket), reinterpret_cast<sockaddr*>(&host), hostLength) == 0) return 0;
  // After EINTR the connection attempt continues in the background, so the call waits for its
  // result instead of failing.
  if (errno != EINTR) return FailWithErrno();
  // An interrupted connect goes on in the background; wait for its outcome.
  pollfd ready{Descriptor(socket), POLLOUT, 0};
  while (::poll(&ready, 1, -1) < 0) {
    if (errno != EINTR) return FailWithErrno();
  }
  int error = 0;
  socklen_t errorLength = sizeof error;
  // SO_ERROR holds the outcome of the background connect as an errno value, or 0 on success.
  if (::getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &errorLength) != 0)
    return FailWithErrno();
  return error == 0 ? 0 : Fail(WinsockErrorFromErrno(error));
}

int recv(SOCKET socket, char* buffer, int length, int flags) {
  ssize_t count;
  do {
    count = ::recv(Descriptor(socket), buffer, static_cast<std::size_t>(length), flags);
  } while (count < 0 && errno == EINTR);
  // A return of 0, meaning an orderly close by the peer, passes through as 0.
  return count < 0 ? FailWithErrno() : static_cast<int>(count);
}

int send(SOCKET socket, const char* buffer, int length, int flags) {
  ssize_t count;
  do {
    // A peer that has gone must end in an error, never in SIGPIPE.
    count = ::send(Descriptor(socket), buffer, static_cast<std::size_t>(length), flags | MSG_NOSIGNAL);
  } while (count < 0 && errno == EINTR);
  return count < 0 ? FailWithErrno() : static_cast<int>(count);
}

int select(int, fd_set_ws* readSet, fd_set_ws* writeSet, fd_set_ws* exceptSet, const timeval_ws* timeout) {
  // One entry per member of each set, filled in read, write, except order. A socket that appears
  // in two sets gets two entries.
  pollfd descriptors[3 * FD_SETSIZE_WS];
  nfds_t count = 0;
  const auto add = [&](fd_set_ws* set, short events) {
    if (set == nullptr) return;
    for (unsigned i = 0; i < set->fd_count && i < FD_SETSIZE_WS; ++i) {
      descriptors[count++] = pollfd{Descriptor(set->fd_array[i]), events, 0};
    }
  };
  add(readSet, POLLIN);
  add(writeSet, POLLOUT);
  add(exceptSet, POLLPRI);
  // The timeout is converted to milliseconds. For example, 1 s plus 500000 µs gives 1500, while
  // 999 µs gives 0, which polls without waiting.
  const int limit =
      timeout == nullptr ? -1 : static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000);
  int ready;
  do {
    // After EINTR the call restarts with the full limit again.
    ready = ::poll(descriptors, count, limit);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return FailWithErrno();
  int total = 0;
  // `index` walks the entries in the order `add` filled them, so keepReady must be called in the
  // same set order.
  nfds_t index = 0;
  const auto keepReady = [&](fd_set_ws* set, short events) {
    if (set == nullptr) return;
    unsigned kept = 0;
    for (unsigned i = 0; i < set->fd_count && i < FD_SETSIZE_WS; ++i, ++index) {
      const short seen = descriptors[index].revents;
      // A closed or failed socket counts as readable: the next receive tells why.
      if ((seen & (events | POLLHUP | POLLERR | POLLNVAL)) != 0) set->fd_array[kept++] = set->fd_array[i];
    }
    set->fd_count = kept;
    total += static_cast<int>(kept);
  };
  keepReady(readSet, POLLIN);
  keepReady(writeSet, POLLOUT);
  keepReady(exceptSet, POLLPRI);
  // A socket ready in two sets counts twice.
  return total;
}

int shutdown(SOCKET socket, int how) {
  // Any other value, SD_BOTH included, shuts down both directions.
  const int hostHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
  return ::shutdown(Descriptor(socket), hostHow) == 0 ? 0 : FailWithErrno();
}

int closesocket(SOCKET socket) {
  // Closing a socket ends a call that another thread is blocked in, as on
  // Windows; the host needs a shutdown for that, since a close alone does
  // not wake a pending connect.
  ::shutdown(Descriptor(socket), SHUT_RDWR);
  return ::close(Descriptor(socket)) == 0 ? 0 : FailWithErrno();
}

int getsockopt(SOCKET socket, int level, int option, char* value, int* length) {
  int hostLevel = 0;
  int hostOption = 0;
  if (!ToHostOption(level, option, hostLevel, hostOption)) return Fail(WSAENOPROTOOPT);
  // The caller's buffer must hold at least an int.
  if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof(int)))
    return Fail(WSAEFAULT);
  int result = 0;
  socklen_t resultLength = sizeof result;
  if (::getsockopt(Descriptor(socket), hostLevel, hostOption, &result, &resultLength) != 0)
    return FailWithErrno();
  // Only the stream type is translated to its Winsock number; any other type is returned as the
  // host reports it.
  if (hostLevel == SOL_SOCKET && hostOption == SO_TYPE)
    result = result == SOCK_STREAM ? SOCK_STREAM_WS : result;
  // Copied with memcpy because `value` is a char buffer with no alignment guarantee.
  std::memcpy(value, &result, sizeof result);
  *length = sizeof result;
  return 0;
}

int setsockopt(SOCKET socket, int level, int option, const char* value, int length) {
  int hostLevel = 0;
  int hostOption = 0;
  if (!ToHostOption(level, option, hostLevel, hostOption)) return Fail(WSAENOPROTOOPT);
  if (value == nullptr || length < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int setting = 0;
  // Only the first int is read; extra bytes are ignored.
  std::memcpy(&setting, value, sizeof setting);
  return ::setsockopt(Descriptor(socket), hostLevel, hostOption, &setting, sizeof setting) == 0
             ? 0
             : FailWithErrno();
}

int getsockname(SOCKET socket, sockaddr_ws* address, int* length) {
  sockaddr_storage host{};
  socklen_t hostLength = sizeof host;
  if (::getsockname(Descriptor(socket), reinterpret_cast<sockaddr*>(&host), &hostLength) != 0)
    return FailWithErrno();
  // A family other than IPv4 or IPv6, or a buffer too small for the result, gives WSAEFAULT.
  return FromHostAddress(reinterpret_cast<sockaddr*>(&host), address, length) ? 0 : Fail(WSAEFAULT);
}

int getpeername(SOCKET socket, sockaddr_ws* address, int* length) {
  sockaddr_storage host{};
  socklen_t hostLength = sizeof host;
  if (::getpeername(Descriptor(socket), reinterpret_cast<sockaddr*>(&host), &hostLength) != 0)
    return FailWithErrno();
  return FromHostAddress(reinterpret_cast<sockaddr*>(&host), address, length) ? 0 : Fail(WSAEFAULT);
}

// Swaps the two bytes: 8080, which is 0x1F90, becomes 0x901F. The host macros of these names were
// undefined above so these definitions can compile.
u_short htons(u_short value) { return static_cast<u_short>((value << 8) | (value >> 8)); }

// Swapping twice restores the value, so both directions share one implementation.
u_short ntohs(u_short value) { return htons(value); }

int GetAddrInfoW(const char16_t* nodeName, const char16_t* serviceName, const ADDRINFOW* hints,
                 ADDRINFOW** result) {
  // Resolver calls return their error code directly rather than setting the last error.
  if (result == nullptr) return WSAEINVAL;
  *result = nullptr;
  addrinfo hostHints{};
  if (hints != nullptr) {
    hostHints.ai_flags = hints->ai_flags;
    hostHints.ai_family = HostFamily(hints->ai_family);
    if (hostHints.ai_family < 0) return WSAEAFNOSUPPORT;
    // Socket types other than stream are passed through as they are.
    hostHints.ai_socktype = hints->ai_socktype == SOCK_STREAM_WS ? SOCK_STREAM : hints->ai_socktype;
    hostHints.ai_protocol = hints->ai_protocol;
  }
  // A null name stays null for getaddrinfo rather than becoming an empty string. The converted
  // strings outlive the call.
  const std::string node = nodeName != nullptr ? Utf16ToUtf8(nodeName) : std::string();
  const std::string service = serviceName != nullptr ? Utf16ToUtf8(serviceName) : std::string();
  addrinfo* found = nullptr;
  const int outcome = ::getaddrinfo(nodeName != nullptr ? node.c_str() : nullptr,
                                    serviceName != nullptr ? service.c_str() : nullptr,
                                    hints != nullptr ? &hostHints : nullptr, &found);
  if (outcome != 0) return WinsockErrorFromResolver(outcome);
  // `tail` points at the next slot to fill, so entries are appended in resolver order without
  // walking the list.
  ADDRINFOW** tail = result;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    auto converted = std::make_unique<ADDRINFOW>();
    // Every address is allocated as the IPv6 structure, which also holds an IPv4 one (16 ≤ 28
    // bytes), so FreeAddrInfoW can delete with a single type.
    auto address = std::make_unique<sockaddr_in6_ws>();
    int length = sizeof(sockaddr_in6_ws);
    // Entries of other families are skipped; both unique_ptrs free their allocations.
    if (!FromHostAddress(entry->ai_addr, reinterpret_cast<sockaddr_ws*>(address.get()), &length)) continue;
    converted->ai_flags = entry->ai_flags;
    // Only IPv4 and IPv6 entries get this far.
    converted->ai_family = entry->ai_family == AF_INET ? AF_INET_WS : AF_INET6_WS;
    converted->ai_socktype = SOCK_STREAM_WS;
    converted->ai_protocol = entry->ai_protocol;
    converted->ai_addrlen = static_cast<std::size_t>(length);
    converted->ai_addr = reinterpret_cast<sockaddr_ws*>(address.release());
    *tail = converted.release();
    tail = &(*tail)->ai_next;
  }
  ::freeaddrinfo(found);
  return 0;
}

void FreeAddrInfoW(ADDRINFOW* addressInfo) {
  while (addressInfo != nullptr) {
    ADDRINFOW* next = addressInfo->ai_next;
    // Deleted as the type it was allocated as in GetAddrInfoW.
    delete reinterpret_cast<sockaddr_in6_ws*>(addressInfo->ai_addr);
    delete addressInfo;
    addressInfo = next;
  }
}

int GetNameInfoW(const sockaddr_ws* address, int length, char16_t* host, DWORD hostLength, char16_t* service,
                 DWORD serviceLength, int flags) {
  sockaddr_storage hostAddress;
  socklen_t hostAddressLength = 0;
  if (!ToHostAddress(address, length, hostAddress, hostAddressLength)) return WSAEFAULT;
  char hostText[NI_MAXHOST] = {};
  char serviceText[NI_MAXSERV] = {};
  // `flags` goes to the host unchanged.
  const int outcome = ::getnameinfo(reinterpret_cast<sockaddr*>(&hostAddress), hostAddressLength, hostText,
                                    sizeof hostText, serviceText, sizeof serviceText, flags);
  if (outcome != 0) return WinsockErrorFromResolver(outcome);
  const auto copy = [](const char* text, char16_t* target, DWORD targetLength) {
    if (target == nullptr || targetLength == 0) return;
    const std::u16string converted = Utf8ToUtf16(text);
    // Truncates to leave room for the terminator: with a target of 5, "localhost" becomes "loca".
    const std::size_t count = std::min<std::size_t>(converted.size(), targetLength - 1);
    std::copy_n(converted.begin(), count, target);
    target[count] = u'\0';
  };
  copy(hostText, host, hostLength);
  copy(serviceText, service, serviceLength);
  return 0;
}

hostent_ws* gethostbyname(const char* name) {
  // One entry per thread, as the platform keeps it.
  struct TEntry {
    hostent_ws entry;
    std::string name;
    std::uint8_t address[4] = {};
    char* addresses[2] = {nullptr, nullptr};
    char* aliases[1] = {nullptr};
  };
  // The returned pointer stays valid until the same thread calls again.
  thread_local TEntry entry;
  addrinfo hints{};
  // Only IPv4 is resolved, and only the first result is kept.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int outcome = ::getaddrinfo(name, nullptr, &hints, &found);
  if (outcome != 0) {
    Fail(WinsockErrorFromResolver(outcome));
    return nullptr;
  }
  // The first address is copied out before the list is freed.
  std::memcpy(entry.address, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, 4);
  ::freeaddrinfo(found);
  entry.name = name;
  // addresses[1] stays null and ends the list; the alias list is empty.
  entry.addresses[0] = reinterpret_cast<char*>(entry.address);
  // h_name points into entry.name, which the next call replaces.
  entry.entry = hostent_ws{entry.name.data(), entry.aliases, AF_INET_WS, 4, entry.addresses};
  return &entry.entry;
}

std::vector<TModuleExport> WinsockExports() {
  // Each function is cast to FARPROC, so a caller must cast it back to its exact signature before
  // calling it.
  const auto entry = [](const char* name, auto function) {
    return TModuleExport{name, reinterpret_cast<FARPROC>(function)};
  };
  return {
      entry("WSAStartup", &WSAStartup),
      entry("WSACleanup", &WSACleanup),
      entry("WSAGetLastError", &WSAGetLastError),
      entry("WSASetLastError", &WSASetLastError),
      entry("socket", &socket),
      entry("bind", &bind),
      entry("connect", &connect),
      entry("recv", &recv),
      entry("send", &send),
      entry("select", &select),
      entry("shutdown", &shutdown),
      entry("closesocket", &closesocket),
      entry("getsockopt", &getsockopt),
      entry("setsockopt", &setsockopt),
      entry("getsockname", &getsockname),
      entry("getpeername", &getpeername),
      entry("htons", &htons),
      entry("ntohs", &ntohs),
      entry("GetAddrInfoW", &GetAddrInfoW),
      entry("FreeAddrInfoW", &FreeAddrInfoW),
      entry("GetNameInfoW", &GetNameInfoW),
      entry("gethostbyname", &gethostbyname),
  };
}

}  // namespace platform
