/*
 * Turns a Windows Sockets code into a failure object. CodeText finds the code's fixed text in a
 * table, ErrorText builds the message from it, and RaiseSocketFailure throws it. CheckResult wraps
 * a platform call's result and raises only on SOCKET_ERROR.
 */
#include "net/socket_error.h"

#include "net/winsock_api.h"
#include "rtl/format.h"

namespace {

// The fixed text of each Windows Sockets code that has one.
struct TCodeText {
  std::int32_t Code;
  const char* Text;
};

// The lookup is linear and the first match wins, so the order of the entries does not matter; a
// code not listed gets empty text.
constexpr TCodeText kCodeTexts[] = {
    {platform::WSAEINTR, "Interrupted system call."},
    {platform::WSAEBADF, "Bad file number."},
    {platform::WSAEACCES, "Access denied."},
    {platform::WSAEFAULT, "Buffer fault."},
    {platform::WSAEINVAL, "Invalid argument."},
    {platform::WSAEMFILE, "Too many open files."},
    {platform::WSAEWOULDBLOCK, "Operation would block."},
    {platform::WSAEINPROGRESS, "Operation now in progress."},
    {platform::WSAEALREADY, "Operation already in progress."},
    {platform::WSAENOTSOCK, "Socket operation on non-socket."},
    {platform::WSAEDESTADDRREQ, "Destination address required."},
    {platform::WSAEMSGSIZE, "Message too long."},
    {platform::WSAEPROTOTYPE, "Protocol wrong type for socket."},
    {platform::WSAENOPROTOOPT, "Bad protocol option."},
    {platform::WSAEPROTONOSUPPORT, "Protocol not supported."},
    {platform::WSAESOCKTNOSUPPORT, "Socket type not supported."},
    {platform::WSAEOPNOTSUPP, "Operation not supported on socket."},
    {platform::WSAEPFNOSUPPORT, "Protocol family not supported."},
    {platform::WSAEAFNOSUPPORT, "Address family not supported by protocol family."},
    {platform::WSAEADDRINUSE, "Address already in use."},
    {platform::WSAEADDRNOTAVAIL, "Cannot assign requested address."},
    {platform::WSAENETDOWN, "Network is down."},
    {platform::WSAENETUNREACH, "Network is unreachable."},
    {platform::WSAENETRESET, "Net dropped connection or reset."},
    {platform::WSAECONNABORTED, "Software caused connection abort."},
    {platform::WSAECONNRESET, "Connection reset by peer."},
    {platform::WSAENOBUFS, "No buffer space available."},
    {platform::WSAEISCONN, "Socket is already connected."},
    {platform::WSAENOTCONN, "Socket is not connected."},
    {platform::WSAESHUTDOWN, "Cannot send or receive after socket is closed."},
    {platform::WSAETOOMANYREFS, "Too many references, cannot splice."},
    {platform::WSAETIMEDOUT, "Connection timed out."},
    {platform::WSAECONNREFUSED, "Connection refused."},
    {platform::WSAELOOP, "Too many levels of symbolic links."},
    {platform::WSAENAMETOOLONG, "File name too long."},
    {platform::WSAEHOSTDOWN, "Host is down."},
    {platform::WSAEHOSTUNREACH, "No route to host."},
    {platform::WSAENOTEMPTY, "Directory not empty"},
    {platform::WSAHOST_NOT_FOUND, "Host not found."},
};

const char* CodeText(std::int32_t code) {
  for (const TCodeText& entry : kCodeTexts) {
    if (entry.Code == code) return entry.Text;
  }
  return "";
}

}  // namespace

// For WSAECONNREFUSED the message is "Socket Error # ", then the code, CR LF, and "Connection
// refused."; for an unlisted code it ends right after the CR LF.
std::string ErrorText(std::int32_t code) { return Format("Socket Error # %d\r\n%s", {code, CodeText(code)}); }

void RaiseSocketFailure(std::int32_t code) {
  // A subclass of its own lets callers catch this case apart, while a handler for EKvSocketError
  // still covers it.
  if (code == platform::WSAENOTSOCK) throw EKvNotASocket(code, ErrorText(code));
  throw EKvSocketError(code, ErrorText(code));
}

int CheckResult(int result) {
  // Only SOCKET_ERROR counts as a failure; zero, counts and other values pass through. The last
  // error is read right away, before another platform call can change it.
  if (result == platform::SOCKET_ERROR) RaiseSocketFailure(Winsock.WSAGetLastError());
  return result;
}
