#pragma once
// The one place where the host's error numbers become Windows Sockets codes.

namespace platform {

// The Windows Sockets code for an errno value of the C library; WSAEINVAL
// for one that has none.
int WinsockErrorFromErrno(int errnoValue);

// The Windows Sockets code for a result of the host's name resolver (0 for
// success; for a system error, the code of errno); WSANO_RECOVERY for one
// that has none.
int WinsockErrorFromResolver(int result);

}  // namespace platform
