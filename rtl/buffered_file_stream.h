#pragma once
// A file stream that gathers small writes into large ones, and offers its
// buffer as room to write in place, so that bytes received from the network
// reach the file in large writes with no copy between. What it writes
// starts on its way to the disk at once, so that a Flush at the end has
// little left to wait for.

#include <cstdint>
#include <memory>
#include <string>

#include "rtl/file_stream.h"

class TBufferedFileStream : public TFileStream {
 public:
  // How much is gathered before it is written.
  static constexpr std::int64_t kDefaultBufferSize = std::int64_t{1} << 20;

  TBufferedFileStream(const std::string& fileName, std::uint16_t mode,
                      std::int64_t bufferSize = kDefaultBufferSize);
  // Writes out what is gathered; a failure then goes unreported, so a
  // caller to whom the bytes matter calls WriteOut or Flush first.
  ~TBufferedFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;
  std::span<char> RoomToWrite(std::int64_t count) override;
  void CommitWrite(std::int64_t count) override;
  // Writes out what is gathered, then syncs the file to its disk.
  void Flush() override;

  // Writes out what is gathered; EWriteError when the file takes less.
  void WriteOut();

 protected:
  // Forgets what is gathered: for a file that is about to go.
  void Discard() { used_ = 0; }

 private:
  // Writes all `count` bytes at the file's own position, which is `start`
  // (EWriteError when the file takes less), and has them start on their
  // way to the disk.
  std::int64_t WriteAndStartWritingBack(const void* bytes, std::int64_t count, std::int64_t start);

  std::unique_ptr<char[]> buffer_;
  std::int64_t capacity_;
  std::int64_t used_ = 0;
  // The stream's position, what is gathered included; kept here so that
  // asking for it asks nothing of the system.
  std::int64_t position_ = 0;
};
