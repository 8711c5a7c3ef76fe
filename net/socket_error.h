#pragma once
// Platform socket failures: the one place where a Windows Sockets code
// becomes a failure object, with the code and its fixed text.

#include <cstdint>
#include <string>

#include "net/kv_exception.h"

class EKvSocketError : public EKvException {
 public:
  EKvSocketError(std::int32_t code, std::string message)
      : EKvException(std::move(message)), SocketErrorCode(code) {}

  std::int32_t SocketErrorCode;
};

class EKvNotASocket : public EKvSocketError {
 public:
  using EKvSocketError::EKvSocketError;
};

// "Socket Error # <code>", CR LF, and the code's text (empty for codes
// without one).
std::string ErrorText(std::int32_t code);

// Fails with EKvNotASocket for 10038, otherwise with EKvSocketError.
[[noreturn]] void RaiseSocketFailure(std::int32_t code);

// Returns `result` unless it is SOCKET_ERROR, which fails with the code of
// the platform's last socket error.
int CheckResult(int result);
