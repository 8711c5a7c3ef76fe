#include "rtl/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/virtual_memory.h"

namespace {

constexpr const char* kOutOfMemory = "Out of memory while expanding memory stream";

// From this capacity on the memory comes from the system as one block.
constexpr std::int64_t kLargeBlock = std::int64_t{4} << 20;

// How far ahead of the writes a large block's memory is handed over: a few
// milliseconds of the system's work at a time.
constexpr std::int64_t kPrepareStep = std::int64_t{16} << 20;

}  // namespace

void TMemoryStream::FreeMemory::operator()(char* memory) const {
  if (Large) {
    platform::VirtualFree(memory, 0, platform::MEM_RELEASE);
  } else {
    std::free(memory);
  }
}

void TMemoryStream::SetCapacity(std::int64_t capacity) {
  if (capacity == capacity_) return;
  if (capacity == 0) {
    memory_.reset();
    capacity_ = 0;
    return;
  }
  if (capacity < 0 || static_cast<std::uint64_t>(capacity) > std::numeric_limits<std::size_t>::max()) {
    throw EStreamError(kOutOfMemory);
  }
  const auto bytes = static_cast<std::size_t>(capacity);
  if (capacity < kLargeBlock && !memory_.get_deleter().Large) {
    void* grown = std::realloc(memory_.get(), bytes);
    if (grown == nullptr) throw EStreamError(kOutOfMemory);
    (void)memory_.release();
    memory_.reset(static_cast<char*>(grown));
  } else {
    // A large block moves as a whole, and a stream that shrinks below the
    // large size goes back to the heap.
    const bool large = capacity >= kLargeBlock;
    void* block = large ? platform::VirtualAlloc(nullptr, bytes, platform::MEM_RESERVE | platform::MEM_COMMIT,
                                                 platform::PAGE_READWRITE)
                        : std::malloc(bytes);
    if (block == nullptr) throw EStreamError(kOutOfMemory);
    const std::int64_t kept = std::min(size_, capacity);
    std::unique_ptr<char, FreeMemory> replacement(static_cast<char*>(block), FreeMemory(large));
    std::swap(memory_, replacement);
    capacity_ = capacity;
    prepared_ = 0;
    Prepare(kept);
    if (replacement) std::memcpy(memory_.get(), replacement.get(), static_cast<std::size_t>(kept));
    return;
  }
  capacity_ = capacity;
}

void TMemoryStream::Prepare(std::int64_t end) {
  if (!memory_.get_deleter().Large || end <= prepared_) return;
  const std::int64_t prepared = std::min(capacity_, std::max(end, prepared_ + kPrepareStep));
  // Memory the system does not hand over now comes as it is written.
  platform::PrefetchVirtualMemory(memory_.get() + prepared_, static_cast<std::size_t>(prepared - prepared_));
  prepared_ = prepared;
}

void TMemoryStream::Grow(std::int64_t end) {
  // Growing by half again at least keeps filling the stream piece by piece
  // linear in time.
  if (end > capacity_) SetCapacity(std::max(end, capacity_ + capacity_ / 2));
}

void TMemoryStream::Reserve(std::int64_t size) {
  if (size < 0) throw EStreamError(kOutOfMemory);
  Grow(size);
}

std::span<char> TMemoryStream::RoomToWrite(std::int64_t count) {
  if (count <= 0 || position_ < 0) return {};
  if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError(kOutOfMemory);
  Grow(position_ + count);
  Prepare(position_ + count);
  return {memory_.get() + position_, static_cast<std::size_t>(count)};
}

void TMemoryStream::CommitWrite(std::int64_t count) {
  position_ += count;
  size_ = std::max(size_, position_);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  const std::int64_t available = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_.get() + position_, static_cast<std::size_t>(available));
  position_ += available;
  return available;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  if (count > std::numeric_limits<std::int64_t>::max() - position_) throw EStreamError(kOutOfMemory);
  const std::int64_t end = position_ + count;
  Grow(end);
  Prepare(end);
  std::memcpy(memory_.get() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  size_ = std::max(size_, end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      position_ = offset;
      break;
    case TSeekOrigin::soCurrent:
      position_ += offset;
      break;
    case TSeekOrigin::soEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  if (size < 0) throw EStreamError(kOutOfMemory);
  SetCapacity(size);
  size_ = size;
  position_ = std::min(position_, size_);
}
