#pragma once
// Failures of the HTTP client.

#include <cstdint>
#include <string>
#include <string_view>

#include "net/kv_exception.h"
#include "rtl/text.h"

// An address that cannot be composed: "Protocol field is empty" or "Host
// field is empty".
class EKvURIException : public EKvException {
 public:
  using EKvException::EKvException;
};

// The system gave no time-zone information while a date was converted.
class EKvFailedToRetreiveTimeZoneInfo : public EKvException {
 public:
  EKvFailedToRetreiveTimeZoneInfo() : EKvException("Failed attempting to retrieve time zone information.") {}
};

// An address with neither "http" nor "https" nor a port, with no earlier
// address to take the port from.
class EKvUnknownProtocol : public EKvException {
 public:
  EKvUnknownProtocol() : EKvException("Unknown Protocol") {}
};

// An "https" address while the transport cannot do TLS.
class EKvIOHandlerPropInvalid : public EKvException {
 public:
  EKvIOHandlerPropInvalid() : EKvException("IOHandler value is not valid") {}
};

// An authentication scheme whose libraries are missing.
class EKvOSSLCouldNotLoadSSLLibrary : public EKvException {
 public:
  EKvOSSLCouldNotLoadSSLLibrary() : EKvException("Could not load SSL library.") {}
};

// A reply the client does not accept.
class EKvReplyError : public EKvException {
 public:
  using EKvException::EKvException;
};

class EKvReplyRFCError : public EKvReplyError {
 public:
  EKvReplyRFCError(std::string message, std::int32_t errorCode)
      : EKvReplyError(std::move(message)), ErrorCode(errorCode) {}

  std::int32_t ErrorCode;
};

// A refused response: the message is its status line as received,
// `ErrorCode` its status code (−1 when unreadable), `ErrorBody` its body as
// text.
class EKvHTTPProtocolException : public EKvReplyRFCError {
 public:
  EKvHTTPProtocolException(std::string statusLine, std::int32_t errorCode, std::string errorBody)
      : EKvReplyRFCError(std::move(statusLine), errorCode), ErrorBody(std::move(errorBody)) {}

  std::string ErrorBody;
};

// Bounds the client sets on what a server sends, so that no server can
// make it read or hold without end.
class EKvResponseHeadTooLarge : public EKvException {
 public:
  EKvResponseHeadTooLarge() : EKvException("Response head too large.") {}
};

// A body larger than the client takes (MaxBodySize).
class EKvResponseBodyTooLarge : public EKvException {
 public:
  EKvResponseBodyTooLarge() : EKvException("Response body too large.") {}
};

class EKvTooManyInterimResponses : public EKvException {
 public:
  EKvTooManyInterimResponses() : EKvException("Too many interim responses.") {}
};

// A chunk-size line that is no hexadecimal number below 2^31, or chunk data
// that runs past its size: ending the body there would pass a cut body off
// as complete.
class EKvInvalidChunkSize : public EKvException {
 public:
  EKvInvalidChunkSize() : EKvException("Invalid chunk size.") {}
};

// "Content-Length" lines of different values: the body has no known end.
class EKvConflictingContentLength : public EKvException {
 public:
  EKvConflictingContentLength() : EKvException("Conflicting content lengths.") {}
};

// A "Content-Length" that is no decimal number: reading the body to the
// close instead would pass a body cut short off as whole.
class EKvInvalidContentLength : public EKvException {
 public:
  EKvInvalidContentLength() : EKvException("Invalid content length.") {}
};

// A header line with white space before its colon: one reader takes it for
// the field and another does not, so the body's framing is in doubt.
class EKvInvalidHeaderLine : public EKvException {
 public:
  explicit EKvInvalidHeaderLine(std::string_view line)
      : EKvException("Invalid header line: " + QuotedExcerpt(line, kExcerptLength)) {}

  static constexpr std::size_t kExcerptLength = 80;
};

// An answer that does not begin with an HTTP/1 status line: whatever
// answered is no HTTP server, and nothing it sends can be read as a
// response.
class EKvNotAnHTTPResponse : public EKvReplyError {
 public:
  explicit EKvNotAnHTTPResponse(std::string_view came)
      : EKvReplyError("Not an HTTP response: " + QuotedExcerpt(came, kExcerptLength)) {}

  static constexpr std::size_t kExcerptLength = 80;
};

// A transfer coding other than chunked framing: the client asked for none
// and cannot undo one, so the bytes would not be the file.
class EKvUnsupportedTransferCoding : public EKvException {
 public:
  EKvUnsupportedTransferCoding() : EKvException("Unsupported transfer coding.") {}
};
