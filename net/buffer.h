#pragma once
// A growable byte queue: bytes are appended at the end and consumed from
// the front. Consuming is a move of the front index until more than `Slack`
// consumed bytes lie in front; then the unread bytes move to the front and
// the capacity shrinks.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/text_encoding.h"

class TStream;

using TKvBytes = std::vector<std::uint8_t>;

// A block of memory filled by one receive; it can become a buffer's
// storage without a copy.
struct TKvBlock {
  std::unique_ptr<std::uint8_t[]> Bytes;
  std::int32_t Length = 0;

  static TKvBlock Allocate(std::int32_t length);
};

class TKvBuffer {
 public:
  using TRemovedEvent = std::function<void(TKvBuffer& buffer, std::int32_t count)>;

  TKvBuffer();
  ~TKvBuffer();
  TKvBuffer(const TKvBuffer&) = delete;
  TKvBuffer& operator=(const TKvBuffer&) = delete;

  std::int32_t Slack = 2048;
  // Called after bytes are removed from the front.
  TRemovedEvent OnRemoved;
  // For TakeText when no encoding is passed; none means US-ASCII.
  const TKvTextEncoding* TextEncoding = nullptr;

  std::int32_t Head() const { return head_; }
  std::int32_t Used() const { return used_; }
  std::int32_t Capacity() const { return capacity_; }
  // The unread bytes.
  const std::uint8_t* Data() const { return storage_.get() + head_; }

  // Appends the bytes from `offset` on, at most `length` of them when
  // `length` is not negative. Fails with EKvTooMuchDataInBuffer beyond
  // 2147483647 unread bytes.
  void AppendBytes(std::string_view bytes, std::int32_t length = -1, std::int32_t offset = 0);
  // Appends the first `count` bytes of a received block; an empty buffer
  // takes the block itself as its storage.
  void AppendBlock(TKvBlock&& block, std::int32_t count);

  // Removes `count` bytes from the front, then calls OnRemoved.
  void DropBytes(std::int32_t count);
  void ShiftToFront(bool shrink);
  // Empties the buffer and releases its storage; notifies nothing.
  void Wipe();

  // Moves `count` bytes (all for a negative count) to `destination`:
  // appended, or over its start. Fails with EKvNotEnoughDataInBuffer
  // "Not enough data in buffer. (count/used)" when fewer are unread.
  void TakeBytes(TKvBytes& destination, std::int32_t count, bool append);
  std::string TakeText(std::int32_t count, const TKvTextEncoding* encoding = nullptr);
  // Writes `count` bytes (all for a negative count) to `stream` at its position.
  void TakeIntoStream(TStream& stream, std::int32_t count);

  // Position of `pattern` relative to the first unread byte, searching from
  // `start`; -1 when absent or the buffer is empty.
  std::int32_t FindBytes(std::string_view pattern, std::int32_t start) const;

 private:
  void CheckAvailable(std::int32_t count) const;
  void Reallocate(std::int32_t capacity);

  std::unique_ptr<std::uint8_t[]> storage_;
  std::int32_t capacity_ = 0;
  std::int32_t head_ = 0;
  std::int32_t used_ = 0;
};
