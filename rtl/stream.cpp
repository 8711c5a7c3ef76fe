/*
 * Gives TStream its default Size and the whole-count helpers built on the virtual Read, Write and
 * Seek; CopyFrom moves data between two streams through a block buffer.
 */
#include "rtl/stream.h"

#include <algorithm>
#include <vector>

std::int64_t TStream::Size() {
  // Seeking to the end moves the position, so it is saved first and restored afterwards.
  const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A count of 0 skips the call; any shorter transfer raises.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A count of 0 means the whole source from its start.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int64_t kBlock = 61440;
  // The buffer is never larger than the count, so a small copy allocates little.
  std::vector<char> block(static_cast<std::size_t>(std::min(count, kBlock)));
  std::int64_t remaining = count;
  while (remaining > 0) {
    const std::int64_t step = std::min(remaining, kBlock);
    source.ReadBuffer(block.data(), step);
    WriteBuffer(block.data(), step);
    remaining -= step;
  }
  return count;
}
