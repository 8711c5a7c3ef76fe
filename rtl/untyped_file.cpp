#include "rtl/untyped_file.h"

#include <limits>

#include "platform/code_page.h"
#include "rtl/exception.h"
#include "rtl/format.h"

namespace {

thread_local std::int32_t inOutResult = 0;

// The program's file mode: read and write access, others may read and write
// too but not delete or rename.
constexpr platform::DWORD kAccess = platform::GENERIC_READ | platform::GENERIC_WRITE;
constexpr platform::DWORD kSharing = platform::FILE_SHARE_READ | platform::FILE_SHARE_WRITE;

// How much a record writes before it starts it on its way to the disk.
constexpr std::int64_t kWriteBackStep = std::int64_t{1} << 20;

// Stores the result of a platform call: 0, or the thread's last error.
void Store(bool succeeded) {
  inOutResult = succeeded ? 0 : static_cast<std::int32_t>(platform::GetLastError());
}

}  // namespace

TFileRecord::~TFileRecord() {
  if (IsOpen()) platform::CloseHandle(handle_);
}

void TFileRecord::BindName(const std::string& name) {
  if (platform::Utf16Length(name) > kMaxFileRecordName) {
    name_.clear();
    inOutResult = static_cast<std::int32_t>(platform::ERROR_FILENAME_EXCED_RANGE);
    return;
  }
  name_ = name;
}

void TFileRecord::OpenExisting() { Open(platform::OPEN_EXISTING); }

void TFileRecord::CreateNew() { Open(platform::CREATE_NEW); }

void TFileRecord::OpenSame(platform::HANDLE file) {
  handle_ = platform::ReOpenFile(file, platform::GENERIC_READ, kSharing, platform::FILE_ATTRIBUTE_NORMAL);
  position_ = 0;
  writtenBack_ = 0;
  Store(IsOpen());
}

void TFileRecord::Open(platform::DWORD creationDisposition) {
  handle_ =
      platform::CreateFile(name_, kAccess, kSharing, creationDisposition, platform::FILE_ATTRIBUTE_NORMAL);
  position_ = 0;
  writtenBack_ = 0;
  Store(IsOpen());
}

void TFileRecord::Close() {
  const bool closed = platform::CloseHandle(handle_);
  // The descriptor is gone even when closing reports a failure.
  handle_ = platform::INVALID_HANDLE_VALUE;
  Store(closed);
}

std::int32_t TFileRecord::Size() {
  std::int64_t size = 0;
  const bool known = platform::GetFileSizeEx(handle_, &size);
  Store(known);
  // Its low 32 bits could pass for a small size and end a copy early.
  return known && size <= std::numeric_limits<std::int32_t>::max() ? static_cast<std::int32_t>(size) : -1;
}

bool TFileRecord::AtEnd() {
  std::int64_t size = 0;
  const bool known = platform::GetFileSizeEx(handle_, &size);
  Store(known);
  return known && position_ >= size;
}

std::int32_t TFileRecord::BlockRead(void* buffer, std::int32_t count) {
  platform::DWORD done = 0;
  Store(platform::ReadFile(handle_, buffer, static_cast<platform::DWORD>(count), &done));
  position_ += done;
  return static_cast<std::int32_t>(done);
}

void TFileRecord::BlockWrite(const void* buffer, std::int32_t count) {
  platform::DWORD done = 0;
  const bool written = platform::WriteFile(handle_, buffer, static_cast<platform::DWORD>(count), &done);
  Store(written);
  position_ += done;
  if (written && done < static_cast<platform::DWORD>(count)) inOutResult = kShortWrite;
  // Every mebibyte written starts on its way to the disk, so that a Flush
  // at the end has little left to wait for. Only a hint: where the system
  // cannot take it, the Flush writes all.
  if (position_ - writtenBack_ >= kWriteBackStep) {
    platform::StartWritingBack(handle_, writtenBack_, position_ - writtenBack_);
    writtenBack_ = position_;
  }
}

void TFileRecord::Flush() { Store(platform::FlushFileBuffers(handle_)); }

void CheckInOut() {
  const std::int32_t code = inOutResult;
  if (code == 0) return;
  inOutResult = 0;
  RaiseInOutError(code);
}

void RaiseInOutError(std::int32_t code) { throw EInOutError(Format("I/O error %d", {code}), code); }
