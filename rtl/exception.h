#pragma once
// The root of the program's failure classes and the general failures of the
// runtime. Every failure carries one message; the class says what failed.

#include <cstdint>
#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : message_(std::move(message)) {}

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const noexcept { return message_; }

  // The failure's class name as written in the source, e.g. "EInOutError".
  std::string ClassName() const;

 private:
  std::string message_;
};

// An operation that the object cannot perform in its present state, or a
// property value it refuses.
class EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// A text that does not convert to the number or date asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// A file routine failed; `ErrorCode` is the platform's error code, or 101
// for a write that wrote fewer bytes than asked.
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, std::int32_t errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}

  std::int32_t ErrorCode;
};

// A platform call failed with a Windows error code.
class EOSError : public Exception {
 public:
  EOSError(std::string message, std::uint32_t errorCode)
      : Exception(std::move(message)), ErrorCode(errorCode) {}

  std::uint32_t ErrorCode;
};

// The EOSError for a platform error code, with the system's text.
EOSError OSErrorFromCode(std::uint32_t errorCode);
