#pragma once
// The stream interface and its failures.

#include <cstdint>
#include <span>

#include "rtl/exception.h"

class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position and a size.
class TStream {
 public:
  virtual ~TStream() = default;

  // Reads up to `count` bytes at the position; returns how many were read.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Writes up to `count` bytes at the position; returns how many were written.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Moves the position; returns the new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  virtual void SetSize(std::int64_t size) = 0;

  virtual std::int64_t Size();
  // Makes room for `size` bytes in all ahead of the writes that will need
  // it, where the stream holds its bytes in memory; other streams need none.
  // Fails as a write that the memory cannot take would.
  virtual void Reserve(std::int64_t /*size*/) {}
  // Memory in which at most `count` bytes that follow at the position can
  // be written in place, so that they need not be copied there; empty
  // where the stream offers none. What is written there belongs to the
  // stream once CommitWrite takes it.
  virtual std::span<char> RoomToWrite(std::int64_t /*count*/) { return {}; }
  // Takes the first `count` bytes written into the room as written: the
  // position moves past them.
  virtual void CommitWrite(std::int64_t /*count*/) {}
  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Read or write exactly `count` bytes; EReadError "Stream read error" or
  // EWriteError "Stream write error" otherwise.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);

 protected:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
};
