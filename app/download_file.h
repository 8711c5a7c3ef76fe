#pragma once
// The file a download goes to: a new file beside its target under a name
// of its own, written as the body arrives, that takes the target's name only
// once the body is whole and on disk. On every other way out it is removed,
// and a file of the target's name stays as it was.

#include <cstdint>
#include <span>
#include <string>

#include "rtl/buffered_file_stream.h"
#include "rtl/exception.h"

// A body that does not begin as the file must.
class EUnexpectedFileStart : public Exception {
 public:
  EUnexpectedFileStart() : Exception("The download does not begin as the file must.") {}
};

class TDownloadFile : public TBufferedFileStream {
 public:
  // Creates `partial` (a Windows path, beside `target`) as a new file: a
  // file or a symbolic link of that name fails it with EFCreateError, so
  // nothing is ever written through a link. A body that does not begin with
  // `requiredStart` fails with EUnexpectedFileStart as soon as the bytes
  // that tell have come.
  TDownloadFile(std::string partial, std::string target, std::string requiredStart = {});
  // Removes the partial file unless it took the target's name.
  ~TDownloadFile() override;

  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::span<char> RoomToWrite(std::int64_t count) override;
  void CommitWrite(std::int64_t count) override;

  // Whether the whole of the required start has come.
  bool HasRequiredStart() const { return written_ >= static_cast<std::int64_t>(requiredStart_.size()); }

  // Writes out and syncs the file, then gives it the target's name in one
  // step, replacing whatever had that name (the file itself, never through
  // a link, and taking nothing of it), and returns once the new name is on
  // disk. Raises EWriteError or EInOutError; the partial file is then
  // removed as on every failure.
  void PutInPlace();

 private:
  // Holds the first bytes against the required start.
  void CheckStart(const char* bytes, std::int64_t count);

  std::string partial_;
  std::string target_;
  std::string requiredStart_;
  std::int64_t written_ = 0;
  // The room last offered, whose bytes CommitWrite checks.
  char* room_ = nullptr;
  bool placed_ = false;
};
