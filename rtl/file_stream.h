#pragma once
// A stream over a file named by a Windows path.

#include <cstdint>
#include <string>

#include "platform/files.h"
#include "rtl/stream.h"

// Open modes: one access mode combined with one sharing mode, or fmCreate.
inline constexpr std::uint16_t fmOpenRead = 0x0000;
inline constexpr std::uint16_t fmOpenWrite = 0x0001;
inline constexpr std::uint16_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint16_t fmShareExclusive = 0x0010;
inline constexpr std::uint16_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint16_t fmShareDenyNone = 0x0040;
// Creates the file, or empties it if it exists, for reading and writing.
inline constexpr std::uint16_t fmCreate = 0xFF00;
// Creates a new file for reading and writing; fails when the name is taken,
// also by a symbolic link, so nothing is written through one.
inline constexpr std::uint16_t fmCreateNew = 0xFE00;

class TFileStream : public TStream {
 public:
  // Raises EFCreateError "Cannot create file "%s". %s" or EFOpenError
  // "Cannot open file "%s". %s" with the system's text of the failure.
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override;

  // Writes everything the system holds of the file to its disk; raises
  // EWriteError when it cannot.
  virtual void Flush();

  platform::HANDLE Handle() const { return handle_; }

 private:
  platform::HANDLE handle_ = platform::INVALID_HANDLE_VALUE;
};
