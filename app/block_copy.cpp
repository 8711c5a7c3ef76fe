/*
 * Copies one open file record into another in 1024-byte blocks, calling CheckInOut after every
 * file routine so that the first failure raises before the next step runs.
 */
#include "app/block_copy.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace {
constexpr std::int32_t kBlockSize = 1024;
}  // namespace

void BlockCopy(TFileRecord& source, TFileRecord& target, IUpdateWindow& window) {
  std::int32_t copied = 0;
  const std::int32_t size = source.Size();
  CheckInOut();
  window.SetProgressMax(size);

  std::array<std::byte, kBlockSize> blockBuffer;
  for (;;) {
    const bool atEnd = source.AtEnd();
    CheckInOut();
    if (atEnd) break;
    const std::int32_t count = source.BlockRead(blockBuffer.data(), kBlockSize);
    CheckInOut();
    target.BlockWrite(blockBuffer.data(), count);
    CheckInOut();
    copied += count;
    window.SetProgressPosition(copied);
  }
  // Fills the bar to its maximum even when the bytes copied differ from the size read at the
  // start.
  window.SetProgressPosition(window.ProgressMax());

  // The copy is whole on disk before anyone may take it for the program.
  target.Flush();
  CheckInOut();
}
