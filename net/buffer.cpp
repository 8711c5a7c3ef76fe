/*
 * Keeps received bytes as a queue. There are used_ unread bytes in storage_, starting at head_,
 * within capacity_ bytes. An append copies to the back and grows the storage with Slack spare
 * bytes. A take copies or decodes from the front and then drops those bytes, which moves head_
 * forward and compacts once more than Slack dead bytes lie before it. Every drop is reported to
 * OnRemoved, and construction pairs StackAcquire with StackRelease at destruction.
 */
#include "net/buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "net/stack.h"
#include "net/transport_exceptions.h"
#include "rtl/format.h"
#include "rtl/stream.h"

namespace {
// Counts are int32, so used_ must never go past the int32 maximum.
constexpr std::int64_t kLargestUsed = std::numeric_limits<std::int32_t>::max();
}

TKvBlock TKvBlock::Allocate(std::int32_t length) {
  return TKvBlock{std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length)), length};
}

TKvBuffer::TKvBuffer() { StackAcquire(); }

TKvBuffer::~TKvBuffer() { StackRelease(); }

void TKvBuffer::Reallocate(std::int32_t capacity) {
  auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(capacity));
  // Only unread bytes move. Each caller asks for room for used_ bytes at least.
  if (used_ > 0) std::memcpy(storage.get(), storage_.get() + head_, static_cast<std::size_t>(used_));
  storage_ = std::move(storage);
  capacity_ = capacity;
  head_ = 0;
}

void TKvBuffer::AppendBytes(std::string_view bytes, std::int32_t length, std::int32_t offset) {
  const std::int64_t available = std::max<std::int64_t>(static_cast<std::int64_t>(bytes.size()) - offset, 0);
  // A negative length takes all bytes from offset on. Example: with 10 bytes, offset 4 and length
  // 20, 6 bytes are taken.
  const std::int64_t count = length < 0 ? available : std::min<std::int64_t>(length, available);
  if (count == 0) return;
  if (used_ + count > kLargestUsed) throw EKvTooMuchDataInBuffer();
  const auto n = static_cast<std::int32_t>(count);
  const char* source = bytes.data() + offset;
  if (used_ == 0) {
    head_ = 0;
    storage_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(n));
    capacity_ = n;
    std::memcpy(storage_.get(), source, static_cast<std::size_t>(n));
    used_ = n;
    return;
  }
  // Compacting first lets room freed at the front count. Example: with used_ 100 and capacity_
  // 120, adding 50 bytes finds only 20 free, so the storage grows to 150 + Slack.
  ShiftToFront(false);
  if (capacity_ - used_ < n) {
    Reallocate(
        static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{used_} + n + Slack, kLargestUsed)));
  }
  std::memcpy(storage_.get() + used_, source, static_cast<std::size_t>(n));
  used_ += n;
}

void TKvBuffer::AppendBlock(TKvBlock&& block, std::int32_t count) {
  if (count <= 0) return;
  if (used_ == 0) {
    // An empty buffer takes over the block's storage without copying it; otherwise the bytes are
    // copied and the block keeps its own.
    storage_ = std::move(block.Bytes);
    capacity_ = count;
    head_ = 0;
    used_ = count;
    return;
  }
  AppendBytes(
      std::string_view(reinterpret_cast<const char*>(block.Bytes.get()), static_cast<std::size_t>(count)));
}

void TKvBuffer::DropBytes(std::int32_t count) {
  if (count >= used_) {
    Wipe();
  } else {
    head_ += count;
    used_ -= count;
    if (head_ > Slack) ShiftToFront(true);
  }
  // The handler gets the count asked for, which can be more than the buffer held.
  if (OnRemoved) OnRemoved(*this, count);
}

void TKvBuffer::ShiftToFront(bool shrink) {
  if (head_ > 0) {
    // memmove is used because the unread bytes may overlap their new place.
    std::memmove(storage_.get(), storage_.get() + head_, static_cast<std::size_t>(used_));
    head_ = 0;
  }
  if (shrink && capacity_ - used_ > Slack) Reallocate(used_ + Slack);
}

void TKvBuffer::Wipe() {
  storage_.reset();
  capacity_ = 0;
  head_ = 0;
  used_ = 0;
}

void TKvBuffer::CheckAvailable(std::int32_t count) const {
  if (count > used_)
    throw EKvNotEnoughDataInBuffer(Format("Not enough data in buffer. (%d/%d)", {count, used_}));
}

void TKvBuffer::TakeBytes(TKvBytes& destination, std::int32_t count, bool append) {
  // A negative count takes everything. Without append, the destination is written from its start
  // and only grows, so its bytes after count stay as they were.
  if (count < 0) count = used_;
  if (count < 1) return;
  CheckAvailable(count);
  std::size_t at = 0;
  if (append) {
    at = destination.size();
    destination.resize(at + static_cast<std::size_t>(count));
  } else if (destination.size() < static_cast<std::size_t>(count)) {
    destination.resize(static_cast<std::size_t>(count));
  }
  std::memcpy(destination.data() + at, Data(), static_cast<std::size_t>(count));
  DropBytes(count);
}

std::string TKvBuffer::TakeText(std::int32_t count, const TKvTextEncoding* encoding) {
  if (count < 0) count = used_;
  if (count < 1) return {};
  CheckAvailable(count);
  const TKvTextEncoding& chosen = encoding != nullptr       ? *encoding
                                  : TextEncoding != nullptr ? *TextEncoding
                                                            : KvUsAsciiEncoding();
  std::string text = chosen.GetString(
      std::string_view(reinterpret_cast<const char*>(Data()), static_cast<std::size_t>(count)));
  DropBytes(count);
  return text;
}

void TKvBuffer::TakeIntoStream(TStream& stream, std::int32_t count) {
  if (count < 0) count = used_;
  ShiftToFront(true);
  CheckAvailable(count);
  if (count > 0) stream.WriteBuffer(Data(), count);
  DropBytes(count);
}

std::int32_t TKvBuffer::FindBytes(std::string_view pattern, std::int32_t start) const {
  // An empty buffer returns -1 before the pattern and start are checked. A found position counts
  // from the first unread byte.
  if (used_ == 0) return -1;
  if (pattern.empty()) throw EKvException("Buffer terminator must be specified.");
  if (start < 0 || start >= used_) throw EKvException("Buffer start position is invalid.");
  const auto* begin = reinterpret_cast<const char*>(Data());
  const std::string_view unread(begin, static_cast<std::size_t>(used_));
  const std::size_t found = unread.find(pattern, static_cast<std::size_t>(start));
  return found == std::string_view::npos ? -1 : static_cast<std::int32_t>(found);
}
