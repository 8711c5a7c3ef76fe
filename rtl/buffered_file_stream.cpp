/*
 * Buffers writes on top of TFileStream. Writes collect in a fixed buffer and go to the file in one
 * call when the buffer fills, and before any read, seek, resize, size query or flush. `position_`
 * is the logical position, unwritten bytes included. RoomToWrite and CommitWrite let a caller fill
 * the buffer directly, without an extra copy. Every write to the file also asks the platform to
 * start writing that range back.
 */
#include "rtl/buffered_file_stream.h"

#include <algorithm>
#include <cstring>

TBufferedFileStream::TBufferedFileStream(const std::string& fileName, std::uint16_t mode, std::int64_t bufferSize)
    : TFileStream(fileName, mode),
      buffer_(std::make_unique<char[]>(static_cast<std::size_t>(bufferSize))),
      capacity_(bufferSize) {}

TBufferedFileStream::~TBufferedFileStream() {
  try {
    // A destructor must not throw, so a failed final write is dropped.
    WriteOut();
  } catch (const EWriteError&) {
    // Nobody is left to tell.
  }
}

void TBufferedFileStream::WriteOut() {
  if (used_ == 0) return;
  const std::int64_t used = used_;
  // Cleared before writing, so after a throwing write the same bytes are not written again.
  used_ = 0;
  // The buffer starts `used` bytes before the logical position: position 1000 with 200 bytes
  // buffered writes at 800.
  WriteAndStartWritingBack(buffer_.get(), used, position_ - used);
}

std::int64_t TBufferedFileStream::WriteAndStartWritingBack(const void* bytes, std::int64_t count,
                                                           std::int64_t start) {
  const std::int64_t written = TFileStream::Write(bytes, count);
  if (written != count) throw EWriteError("Stream write error");
  // Only a hint: where the system cannot take it, the final sync writes all.
  platform::StartWritingBack(Handle(), start, written);
  return written;
}

std::int64_t TBufferedFileStream::Read(void* buffer, std::int64_t count) {
  WriteOut();
  const std::int64_t read = TFileStream::Read(buffer, count);
  position_ += read;
  return read;
}

std::int64_t TBufferedFileStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // What fills the buffer on its own goes straight to the file.
  if (used_ == 0 && count >= capacity_) {
    WriteAndStartWritingBack(buffer, count, position_);
    position_ += count;
    return count;
  }
  position_ += count;
  const auto* bytes = static_cast<const char*>(buffer);
  for (std::int64_t left = count; left > 0;) {
    if (used_ == capacity_) WriteOut();
    // With capacity 4096, 4000 used and 300 left, 96 bytes fit. The buffer is then written out,
    // and the remaining 204 go in.
    const std::int64_t piece = std::min(left, capacity_ - used_);
    std::memcpy(buffer_.get() + used_, bytes, static_cast<std::size_t>(piece));
    used_ += piece;
    bytes += piece;
    left -= piece;
  }
  return count;
}

std::int64_t TBufferedFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  // Asking for the position needs neither a write nor the system.
  if (offset == 0 && origin == TSeekOrigin::soCurrent) return position_;
  WriteOut();
  position_ = TFileStream::Seek(offset, origin);
  return position_;
}

void TBufferedFileStream::SetSize(std::int64_t size) {
  WriteOut();
  TFileStream::SetSize(size);
  position_ = std::min(position_, size);
}

std::int64_t TBufferedFileStream::Size() {
  WriteOut();
  return TFileStream::Size();
}

std::span<char> TBufferedFileStream::RoomToWrite(std::int64_t count) {
  if (count <= 0) return {};
  if (used_ == capacity_) WriteOut();
  // The span may be shorter than `count`; a caller must commit no more than its size.
  return {buffer_.get() + used_, static_cast<std::size_t>(std::min(count, capacity_ - used_))};
}

void TBufferedFileStream::CommitWrite(std::int64_t count) {
  used_ += count;
  position_ += count;
  // A full buffer is written out at once, so the next RoomToWrite starts empty.
  if (used_ == capacity_) WriteOut();
}

void TBufferedFileStream::Flush() {
  WriteOut();
  TFileStream::Flush();
}
