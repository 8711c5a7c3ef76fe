#include "platform/winsock_error.h"

#include <netdb.h>

#include <cerrno>
#include <span>

#include "platform/winsock.h"

namespace platform {

namespace {

// A host number and the Windows Sockets code of the same meaning.
struct TCodePair {
  int Host;
  int Winsock;
};

// The C library's errno values. A closed descriptor is no socket, and a
// send to a peer that has gone is a reset.
constexpr TCodePair kErrnoCodes[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
};

// The resolver's results but a system error, which errno tells.
constexpr TCodePair kResolverCodes[] = {
    {0, 0},
    {EAI_NONAME, WSAHOST_NOT_FOUND},
    {EAI_AGAIN, WSATRY_AGAIN},
    {EAI_FAIL, WSANO_RECOVERY},
#ifdef EAI_NODATA
    {EAI_NODATA, WSANO_DATA},
#endif
#ifdef EAI_ADDRFAMILY
    {EAI_ADDRFAMILY, WSANO_DATA},
#endif
    {EAI_FAMILY, WSAEAFNOSUPPORT},
    {EAI_SOCKTYPE, WSAESOCKTNOSUPPORT},
    {EAI_SERVICE, WSATYPE_NOT_FOUND},
    {EAI_MEMORY, static_cast<int>(ERROR_NOT_ENOUGH_MEMORY)},
    {EAI_BADFLAGS, WSAEINVAL},
};

// The code that `table` gives the host number, `fallback` where it has none.
int Translate(std::span<const TCodePair> table, int host, int fallback) {
  for (const TCodePair& pair : table) {
    if (pair.Host == host) return pair.Winsock;
  }
  return fallback;
}

}  // namespace

int WinsockErrorFromErrno(int errnoValue) { return Translate(kErrnoCodes, errnoValue, WSAEINVAL); }

int WinsockErrorFromResolver(int result) {
  if (result == EAI_SYSTEM) return WinsockErrorFromErrno(errno);
  return Translate(kResolverCodes, result, WSANO_RECOVERY);
}

}  // namespace platform
