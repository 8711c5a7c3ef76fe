/*
 * Implements TFileStream over a platform file handle. The constructor turns the open mode into
 * create or open flags and sharing flags, and the transfers loop in steps that one platform call
 * can take. Seek, Size and SetSize work on the file's own pointer and size, and Flush asks the
 * system to write its cached data to disk.
 */
#include "rtl/file_stream.h"

#include <algorithm>
#include <limits>

#include "rtl/format.h"

namespace {

// One platform read or write moves at most this many bytes.
constexpr std::int64_t kLargestTransfer = std::numeric_limits<std::int32_t>::max() & ~0xFFF;

platform::DWORD ShareModeOf(std::uint16_t mode) {
  // Only the sharing bits count: 0x10 shares nothing, 0x20 shares reading, 0x30 shares writing,
  // and 0, 0x40 or any other value shares both.
  switch (mode & 0xF0) {
    case fmShareExclusive:
      return 0;
    case fmShareDenyWrite:
      return platform::FILE_SHARE_READ;
    case 0x30:
      return platform::FILE_SHARE_WRITE;  // deny read
    default:
      return platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;
  }
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) {
  using namespace platform;
  // fmCreateNew's high byte differs from fmCreate's, so it is tested on its own; in either case
  // the low byte still carries a sharing mode.
  const bool createNew = (mode & 0xFF00) == fmCreateNew;
  if (createNew || (mode & fmCreate) == fmCreate) {
    handle_ = CreateFile(fileName, GENERIC_READ | GENERIC_WRITE, ShareModeOf(mode & 0xFF),
                         createNew ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (handle_ == INVALID_HANDLE_VALUE) {
      throw EFCreateError(
          Format("Cannot create file \"%s\". %s", {fileName, SystemErrorText(GetLastError())}));
    }
    return;
  }
  static constexpr DWORD kAccess[] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  // The access is the low two bits, and a value of 3 is taken as read and write.
  const DWORD access = kAccess[std::min<unsigned>(mode & 0x3, 2)];
  handle_ = CreateFile(fileName, access, ShareModeOf(mode), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (handle_ == INVALID_HANDLE_VALUE) {
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {fileName, SystemErrorText(GetLastError())}));
  }
}

TFileStream::~TFileStream() {
  if (handle_ != platform::INVALID_HANDLE_VALUE) platform::CloseHandle(handle_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  std::int64_t total = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (total < count) {
    platform::DWORD done = 0;
    const auto step = static_cast<platform::DWORD>(std::min(count - total, kLargestTransfer));
    // A failed call, or one that reads zero bytes at end of file, ends the loop, so the result can
    // be less than count.
    if (!platform::ReadFile(handle_, bytes + total, step, &done) || done == 0) break;
    total += done;
  }
  return total;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  std::int64_t total = 0;
  const auto* bytes = static_cast<const char*>(buffer);
  while (total < count) {
    platform::DWORD done = 0;
    const auto step = static_cast<platform::DWORD>(std::min(count - total, kLargestTransfer));
    const bool written = platform::WriteFile(handle_, bytes + total, step, &done);
    // Bytes written by a failing or short call still count, so the caller learns exactly how much
    // reached the file.
    total += done;
    if (!written || done < step) break;
  }
  return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t position = -1;
  const platform::DWORD method = origin == TSeekOrigin::soBeginning ? platform::FILE_BEGIN
                                 : origin == TSeekOrigin::soCurrent ? platform::FILE_CURRENT
                                                                    : platform::FILE_END;
  if (!platform::SetFilePointerEx(handle_, offset, &position, method)) return -1;
  return position;
}

void TFileStream::SetSize(std::int64_t size) {
  // SetEndOfFile cuts or extends the file at the file pointer, so the pointer moves to size first
  // and then back to where it was, or to the new end if it lay beyond.
  const std::int64_t position = Position();
  SetPosition(size);
  if (!platform::SetEndOfFile(handle_)) throw OSErrorFromCode(platform::GetLastError());
  SetPosition(std::min(position, size));
}

std::int64_t TFileStream::Size() {
  std::int64_t size = 0;
  return platform::GetFileSizeEx(handle_, &size) ? size : -1;
}

void TFileStream::Flush() {
  if (!platform::FlushFileBuffers(handle_)) throw EWriteError("Stream write error");
}
