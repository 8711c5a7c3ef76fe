#pragma once
// The failures of the socket layer, the connection and buffered reading and
// writing. Each class with a fixed text carries it by default.

#include <cstdint>
#include <string>

#include "net/kv_exception.h"

// The socket layer.
class EKvStackError : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvStackInitializationFailed : public EKvStackError {
 public:
  using EKvStackError::EKvStackError;
};

class EKvStackSetSizeExceeded : public EKvStackError {
 public:
  EKvStackSetSizeExceeded() : EKvStackError("Set Size Exceeded.") {}
};

class EKvIPVersionUnsupported : public EKvStackError {
 public:
  EKvIPVersionUnsupported() : EKvStackError("The requested IPVersion / Address family is not supported.") {}
};

class EKvIPv6Unavailable : public EKvException {
 public:
  EKvIPv6Unavailable() : EKvException("IPv6 unavailable") {}
};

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
class EKvAlreadyConnected : public EKvException {
 public:
  EKvAlreadyConnected() : EKvException("Already connected.") {}
};

class EKvHostRequired : public EKvException {
 public:
  EKvHostRequired() : EKvException("") {}
};

class EKvPortRequired : public EKvException {
 public:
  EKvPortRequired() : EKvException("") {}
};

class EKvCouldNotBindSocket : public EKvException {
 public:
  EKvCouldNotBindSocket() : EKvException("Could not bind socket. Address and port are already in use.") {}
};

class EKvInvalidPortRange : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvCanNotBindPortInRange : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvConnectTimeout : public EKvException {
 public:
  EKvConnectTimeout() : EKvException("Connect timed out.") {}
};

class EKvConnectException : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvConnClosedGracefully : public EKvException {
 public:
  EKvConnClosedGracefully() : EKvException("Connection Closed Gracefully.") {}
};

class EKvCannotSetIPVersionWhenConnected : public EKvException {
 public:
  EKvCannotSetIPVersionWhenConnected() : EKvException("Cannot change IPVersion when connected") {}
};

// Buffered reading and writing.
class EKvReadTimeout : public EKvException {
 public:
  EKvReadTimeout() : EKvException("Read timed out.") {}
};

class EKvNotConnected : public EKvException {
 public:
  EKvNotConnected() : EKvException("Not Connected") {}
};

class EKvClosedSocket : public EKvException {
 public:
  EKvClosedSocket() : EKvException("Disconnected.") {}
};

class EKvReadLnMaxLineLengthExceeded : public EKvException {
 public:
  EKvReadLnMaxLineLengthExceeded() : EKvException("Max line length exceeded.") {}
};

class EKvTooMuchDataInBuffer : public EKvException {
 public:
  EKvTooMuchDataInBuffer() : EKvException("Too much data in buffer.") {}
};

class EKvNotEnoughDataInBuffer : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvIOHandlerStreamDataTooLarge : public EKvException {
 public:
  EKvIOHandlerStreamDataTooLarge() : EKvException("Data is too large for stream") {}
};

class EKvIOHandlerRequiresLargeStream : public EKvException {
 public:
  EKvIOHandlerRequiresLargeStream()
      : EKvException("Set LargeStream to True to send streams greater than 2GB") {}
};

class EKvNoDataToRead : public EKvException {
 public:
  EKvNoDataToRead() : EKvException("No data to read.") {}
};

// TLS on a connection. The handshake failed, or the server's certificate
// was not accepted: the message names the server and says why.
class EKvSSLProtocolReplyError : public EKvException {
 public:
  using EKvException::EKvException;
};

// The TLS session failed after its handshake; the message says why.
class EKvSSLTransferError : public EKvException {
 public:
  using EKvException::EKvException;
};
