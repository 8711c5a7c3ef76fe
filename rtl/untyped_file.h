#pragma once
// Untyped files: a file record and the block routines over it. Each routine
// stores an error code in the thread's I/O result (0 for success) instead of
// raising; CheckInOut after the call turns a failure into EInOutError. All
// counts are bytes (the record size is 1) and 32-bit signed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

// A name of more than this many UTF-16 units does not fit a file record.
inline constexpr std::size_t kMaxFileRecordName = 259;

// The I/O result for a short write.
inline constexpr std::int32_t kShortWrite = 101;

// The open routines expect a closed record.
class TFileRecord {
 public:
  TFileRecord() = default;
  // An open record is closed quietly: the I/O result stays as it is.
  ~TFileRecord();
  TFileRecord(const TFileRecord&) = delete;
  TFileRecord& operator=(const TFileRecord&) = delete;

  bool IsOpen() const { return handle_ != platform::INVALID_HANDLE_VALUE; }
  platform::HANDLE Handle() const { return handle_; }

  // Ties `name` to the closed record; touches no file. A name longer than
  // kMaxFileRecordName stores ERROR_FILENAME_EXCED_RANGE (206) and leaves
  // the record without a name.
  void BindName(const std::string& name);
  // Opens the named file, which must exist, for reading and writing; others
  // may read and write it meanwhile.
  void OpenExisting();
  // Opens the file that `file` has open once more, for reading, at its
  // start: the very file, whatever its name leads to by now. Needs no name.
  void OpenSame(platform::HANDLE file);
  // Creates the named file, which must not exist yet (nor a symbolic link
  // of that name), for reading and writing, shared as with OpenExisting.
  void CreateNew();
  void Close();

  // The file's size; a size beyond the 32-bit range reads as -1.
  std::int32_t Size();
  // True when the position is at or past the size, which is asked of the
  // file afresh on every call; the position is the record's own, moved only
  // by its reads and writes.
  bool AtEnd();
  // Reads up to `count` bytes at the position; returns how many it read.
  std::int32_t BlockRead(void* buffer, std::int32_t count);
  // Writes `count` bytes at the position; fewer written stores kShortWrite.
  void BlockWrite(const void* buffer, std::int32_t count);
  // Writes everything the system holds of the file to its disk.
  void Flush();

 private:
  void Open(platform::DWORD creationDisposition);

  std::string name_;
  platform::HANDLE handle_ = platform::INVALID_HANDLE_VALUE;
  std::int64_t position_ = 0;
  // Up to where what was written is on its way to the disk.
  std::int64_t writtenBack_ = 0;
};

// When the I/O result is not 0: resets it to 0 and raises EInOutError with
// that code.
void CheckInOut();

// Raises the EInOutError of a file routine that failed with `code`.
[[noreturn]] void RaiseInOutError(std::int32_t code);
