/*
 * Checks two translations from host error results to Windows Sockets codes. WinsockErrorFromErrno
 * covers errno values left by a socket call, and WinsockErrorFromResolver covers getaddrinfo
 * results, where EAI_SYSTEM defers to errno. Each table row holds the host value, the expected
 * code, and a name printed when that row fails.
 */
#include "platform/winsock_error.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <cerrno>

namespace {

// host is an errno value or a resolver result, depending on the table that holds the row.
struct CodeCase {
  const char* name;
  int host;
  int winsock;
};

// Every errno value a socket call can give, by the Windows Sockets code of
// the same meaning; a closed descriptor is no socket, and a send to a peer
// that has gone is a reset.
constexpr CodeCase kErrnoCases[] = {
    {.name = "EINTR", .host = EINTR, .winsock = 10004},
    {.name = "EBADF", .host = EBADF, .winsock = 10038},
    {.name = "EACCES", .host = EACCES, .winsock = 10013},
    {.name = "EPERM", .host = EPERM, .winsock = 10013},
    {.name = "EFAULT", .host = EFAULT, .winsock = 10014},
    {.name = "EINVAL", .host = EINVAL, .winsock = 10022},
    {.name = "EMFILE", .host = EMFILE, .winsock = 10024},
    {.name = "ENFILE", .host = ENFILE, .winsock = 10024},
    {.name = "EWOULDBLOCK", .host = EWOULDBLOCK, .winsock = 10035},
    {.name = "EINPROGRESS", .host = EINPROGRESS, .winsock = 10036},
    {.name = "EALREADY", .host = EALREADY, .winsock = 10037},
    {.name = "ENOTSOCK", .host = ENOTSOCK, .winsock = 10038},
    {.name = "EDESTADDRREQ", .host = EDESTADDRREQ, .winsock = 10039},
    {.name = "EMSGSIZE", .host = EMSGSIZE, .winsock = 10040},
    {.name = "EPROTOTYPE", .host = EPROTOTYPE, .winsock = 10041},
    {.name = "ENOPROTOOPT", .host = ENOPROTOOPT, .winsock = 10042},
    {.name = "EPROTONOSUPPORT", .host = EPROTONOSUPPORT, .winsock = 10043},
    {.name = "ESOCKTNOSUPPORT", .host = ESOCKTNOSUPPORT, .winsock = 10044},
    {.name = "EOPNOTSUPP", .host = EOPNOTSUPP, .winsock = 10045},
    {.name = "EPFNOSUPPORT", .host = EPFNOSUPPORT, .winsock = 10046},
    {.name = "EAFNOSUPPORT", .host = EAFNOSUPPORT, .winsock = 10047},
    {.name = "EADDRINUSE", .host = EADDRINUSE, .winsock = 10048},
    {.name = "EADDRNOTAVAIL", .host = EADDRNOTAVAIL, .winsock = 10049},
    {.name = "ENETDOWN", .host = ENETDOWN, .winsock = 10050},
    {.name = "ENETUNREACH", .host = ENETUNREACH, .winsock = 10051},
    {.name = "ENETRESET", .host = ENETRESET, .winsock = 10052},
    {.name = "ECONNABORTED", .host = ECONNABORTED, .winsock = 10053},
    {.name = "ECONNRESET", .host = ECONNRESET, .winsock = 10054},
    {.name = "EPIPE", .host = EPIPE, .winsock = 10054},
    {.name = "ENOBUFS", .host = ENOBUFS, .winsock = 10055},
    {.name = "ENOMEM", .host = ENOMEM, .winsock = 10055},
    {.name = "EISCONN", .host = EISCONN, .winsock = 10056},
    {.name = "ENOTCONN", .host = ENOTCONN, .winsock = 10057},
    {.name = "ESHUTDOWN", .host = ESHUTDOWN, .winsock = 10058},
    {.name = "ETOOMANYREFS", .host = ETOOMANYREFS, .winsock = 10059},
    {.name = "ETIMEDOUT", .host = ETIMEDOUT, .winsock = 10060},
    {.name = "ECONNREFUSED", .host = ECONNREFUSED, .winsock = 10061},
    {.name = "ELOOP", .host = ELOOP, .winsock = 10062},
    {.name = "ENAMETOOLONG", .host = ENAMETOOLONG, .winsock = 10063},
    {.name = "EHOSTDOWN", .host = EHOSTDOWN, .winsock = 10064},
    {.name = "EHOSTUNREACH", .host = EHOSTUNREACH, .winsock = 10065},
    {.name = "ENOTEMPTY", .host = ENOTEMPTY, .winsock = 10066},
    {.name = "EIO, which has none", .host = EIO, .winsock = 10022},
    {.name = "no error at all", .host = 0, .winsock = 10022},
};

// Several host values share one code: EACCES and EPERM give 10013, EMFILE and ENFILE 10024,
// ECONNRESET and EPIPE 10054, ENOBUFS and ENOMEM 10055, and EBADF the 10038 of ENOTSOCK. EIO and 0
// have no match and fall back to 10022, the code of EINVAL.
TEST(WinsockError, EveryErrnoValueHasTheCodeOfItsMeaning) {
  for (const CodeCase& c : kErrnoCases) {
    EXPECT_EQ(platform::WinsockErrorFromErrno(c.host), c.winsock) << c.name;
  }
}

// Every result of the resolver: a name that is not there is "host not
// found", an answer without addresses "no data", and one the resolver
// cannot name a failure that trying again will not mend.
constexpr CodeCase kResolverCases[] = {
    {.name = "success", .host = 0, .winsock = 0},
    {.name = "EAI_NONAME", .host = EAI_NONAME, .winsock = 11001},
    {.name = "EAI_AGAIN", .host = EAI_AGAIN, .winsock = 11002},
    {.name = "EAI_FAIL", .host = EAI_FAIL, .winsock = 11003},
    {.name = "EAI_NODATA", .host = EAI_NODATA, .winsock = 11004},
    {.name = "EAI_ADDRFAMILY", .host = EAI_ADDRFAMILY, .winsock = 11004},
    {.name = "EAI_FAMILY", .host = EAI_FAMILY, .winsock = 10047},
    {.name = "EAI_SOCKTYPE", .host = EAI_SOCKTYPE, .winsock = 10044},
    {.name = "EAI_SERVICE", .host = EAI_SERVICE, .winsock = 10109},
    {.name = "EAI_MEMORY", .host = EAI_MEMORY, .winsock = 8},
    {.name = "EAI_BADFLAGS", .host = EAI_BADFLAGS, .winsock = 10022},
    {.name = "EAI_OVERFLOW, which has none", .host = EAI_OVERFLOW, .winsock = 11003},
};

// Success gives 0 and EAI_MEMORY gives 8, outside the 10000 and 11000 ranges the other results
// use. EAI_NODATA and EAI_ADDRFAMILY share 11004, and EAI_OVERFLOW has no match and gives the
// 11003 of EAI_FAIL.
TEST(WinsockError, EveryResolverResultHasTheCodeOfItsMeaning) {
  for (const CodeCase& c : kResolverCases) {
    EXPECT_EQ(platform::WinsockErrorFromResolver(c.host), c.winsock) << c.name;
  }
}

// For EAI_SYSTEM the code comes from errno at the time of the call, so the same argument gives
// 10061 after ECONNREFUSED and 10024 after EMFILE, the codes WinsockErrorFromErrno gives those
// values.
TEST(WinsockError, ASystemErrorOfTheResolverHasTheCodeOfErrno) {
  errno = ECONNREFUSED;
  EXPECT_EQ(platform::WinsockErrorFromResolver(EAI_SYSTEM), 10061);
  errno = EMFILE;
  EXPECT_EQ(platform::WinsockErrorFromResolver(EAI_SYSTEM), 10024);
}

}  // namespace
