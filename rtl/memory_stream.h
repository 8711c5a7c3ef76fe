#pragma once
// A stream held in memory. Memory that the system refuses fails cleanly
// with EStreamError and leaves the stream as it was. A large stream takes
// its memory from the system as one block, which the system hands over a
// step at a time just ahead of the writes, so that filling it costs no
// fault per page and nothing is handed over long before it is written.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "rtl/stream.h"

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  // Sets the size and the capacity to `size`; the bytes beyond the old size
  // are not set to anything in particular. The position stays unless it
  // lies beyond the end.
  void SetSize(std::int64_t size) override;
  std::int64_t Size() override { return size_; }
  std::int64_t Size() const { return size_; }
  // Room for `size` bytes: a first reservation takes exactly that, a
  // later, larger one grows the memory by half again at least, so that a
  // body reserved for piece by piece stays linear in time.
  void Reserve(std::int64_t size) override;
  // Always room for `count` bytes, grown as Reserve grows it.
  std::span<char> RoomToWrite(std::int64_t count) override;
  void CommitWrite(std::int64_t count) override;

  char* Memory() { return memory_.get(); }
  const char* Memory() const { return memory_.get(); }

 private:
  // Releases a block the way it was had: a small one from the heap, a
  // large one from the system.
  struct FreeMemory {
    FreeMemory() noexcept : Large(false) {}
    explicit FreeMemory(bool large) noexcept : Large(large) {}
    void operator()(char* memory) const;
    bool Large;
  };

  void SetCapacity(std::int64_t capacity);
  // Has room for `end` bytes in all, growing by half again at least.
  void Grow(std::int64_t end);
  // Has a large block's memory up to `end`, and a step beyond, handed over.
  void Prepare(std::int64_t end);

  std::unique_ptr<char, FreeMemory> memory_;
  std::int64_t capacity_ = 0;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  // How much of a large block has been handed over.
  std::int64_t prepared_ = 0;
};
