#pragma once
// The failures of the socket layer, the connection and buffered reading and
// writing. Each class with a fixed text carries it by default.

#include <cstdint>
#include <string>

#include "net/kv_exception.h"

#define KV_FAILURE_WITH_TEXT(Name, Base, Text) \
  class Name : public Base {                   \
   public:                                     \
    Name() : Base(Text) {}                     \
  }

// The socket layer.
class EKvStackError : public EKvException {
 public:
  using EKvException::EKvException;
};
class EKvStackInitializationFailed : public EKvStackError {
 public:
  using EKvStackError::EKvStackError;
};
KV_FAILURE_WITH_TEXT(EKvStackSetSizeExceeded, EKvStackError, "Set Size Exceeded.");
KV_FAILURE_WITH_TEXT(EKvIPVersionUnsupported, EKvStackError,
                     "The requested IPVersion / Address family is not supported.");
KV_FAILURE_WITH_TEXT(EKvIPv6Unavailable, EKvException, "IPv6 unavailable");

// A Windows Sockets function or the library itself could not be reached.
class EKvWinsockStubError : public EKvException {
 public:
  // The message is the title, then ": " and the system's text for the
  // code; just the title when the code is 0.
  EKvWinsockStubError(std::uint32_t code, std::string title);

  std::uint32_t Win32Error;
  std::string Win32ErrorText;
  std::string Title;
};

// The connection.
KV_FAILURE_WITH_TEXT(EKvAlreadyConnected, EKvException, "Already connected.");
KV_FAILURE_WITH_TEXT(EKvHostRequired, EKvException, "");
KV_FAILURE_WITH_TEXT(EKvPortRequired, EKvException, "");
KV_FAILURE_WITH_TEXT(EKvCouldNotBindSocket, EKvException,
                     "Could not bind socket. Address and port are already in use.");
class EKvInvalidPortRange : public EKvException {
 public:
  using EKvException::EKvException;
};
class EKvCanNotBindPortInRange : public EKvException {
 public:
  using EKvException::EKvException;
};
KV_FAILURE_WITH_TEXT(EKvConnectTimeout, EKvException, "Connect timed out.");
class EKvConnectException : public EKvException {
 public:
  using EKvException::EKvException;
};
KV_FAILURE_WITH_TEXT(EKvConnClosedGracefully, EKvException, "Connection Closed Gracefully.");
KV_FAILURE_WITH_TEXT(EKvCannotSetIPVersionWhenConnected, EKvException,
                     "Cannot change IPVersion when connected");

// Buffered reading and writing.
KV_FAILURE_WITH_TEXT(EKvReadTimeout, EKvException, "Read timed out.");
KV_FAILURE_WITH_TEXT(EKvNotConnected, EKvException, "Not Connected");
KV_FAILURE_WITH_TEXT(EKvClosedSocket, EKvException, "Disconnected.");
KV_FAILURE_WITH_TEXT(EKvReadLnMaxLineLengthExceeded, EKvException, "Max line length exceeded.");
KV_FAILURE_WITH_TEXT(EKvTooMuchDataInBuffer, EKvException, "Too much data in buffer.");
class EKvNotEnoughDataInBuffer : public EKvException {
 public:
  using EKvException::EKvException;
};
KV_FAILURE_WITH_TEXT(EKvIOHandlerStreamDataTooLarge, EKvException, "Data is too large for stream");
KV_FAILURE_WITH_TEXT(EKvIOHandlerRequiresLargeStream, EKvException,
                     "Set LargeStream to True to send streams greater than 2GB");
KV_FAILURE_WITH_TEXT(EKvNoDataToRead, EKvException, "No data to read.");

#undef KV_FAILURE_WITH_TEXT
