/*
 * Streams a download into a new partial file, checking its first bytes against a required start on
 * both the plain Write path and the RoomToWrite/CommitWrite pair. PutInPlace renames the file over
 * the target, and the destructor deletes the partial file unless that rename succeeded.
 */
#include "app/download_file.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "rtl/untyped_file.h"

TDownloadFile::TDownloadFile(std::string partial, std::string target, std::string requiredStart)
    : TBufferedFileStream(partial, fmCreateNew | fmShareExclusive),
      partial_(std::move(partial)),
      target_(std::move(target)),
      requiredStart_(std::move(requiredStart)) {}

TDownloadFile::~TDownloadFile() {
  // placed_ is set only after MoveFileEx succeeds, so a failed rename still ends with the partial
  // file deleted here.
  if (placed_) return;
  Discard();
  platform::DeleteFile(partial_);
}

void TDownloadFile::CheckStart(const char* bytes, std::int64_t count) {
  const auto start = static_cast<std::int64_t>(requiredStart_.size());
  // Only bytes at stream offsets below the required start's length are compared. For example, with
  // a 2-byte start, written_ 1 and count 4, just this block's byte 0 is checked, against the
  // start's second character.
  for (std::int64_t i = 0; i < count && written_ + i < start; ++i) {
    if (bytes[i] != requiredStart_[static_cast<std::size_t>(written_ + i)]) throw EUnexpectedFileStart();
  }
  written_ += count;
}

std::int64_t TDownloadFile::Write(const void* buffer, std::int64_t count) {
  CheckStart(static_cast<const char*>(buffer), count);
  return TBufferedFileStream::Write(buffer, count);
}

std::span<char> TDownloadFile::RoomToWrite(std::int64_t count) {
  const std::span<char> room = TBufferedFileStream::RoomToWrite(count);
  room_ = room.data();
  return room;
}

void TDownloadFile::CommitWrite(std::int64_t count) {
  CheckStart(room_, count);
  TBufferedFileStream::CommitWrite(count);
}

void TDownloadFile::PutInPlace() {
  Flush();
  using namespace platform;
  if (!MoveFileEx(partial_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
  }
  placed_ = true;
}
