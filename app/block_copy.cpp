#include "app/block_copy.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "rtl/untyped_file.h"

namespace {
constexpr std::int32_t kBlockSize = 1024;
}  // namespace

void BlockCopy(const std::string& source, const std::string& target, IUpdateWindow& window) {
  // The records close their files when a failure leaves this function.
  TFileRecord sourceFile;
  TFileRecord targetFile;
  sourceFile.BindName(source);
  CheckInOut();
  targetFile.BindName(target);
  CheckInOut();
  sourceFile.OpenExisting();
  CheckInOut();
  targetFile.CreateNew();
  CheckInOut();

  std::int32_t copied = 0;
  const std::int32_t size = sourceFile.Size();
  CheckInOut();
  window.SetProgressMax(size);

  std::array<std::byte, kBlockSize> blockBuffer;
  for (;;) {
    const bool atEnd = sourceFile.AtEnd();
    CheckInOut();
    if (atEnd) break;
    const std::int32_t count = sourceFile.BlockRead(blockBuffer.data(), kBlockSize);
    CheckInOut();
    targetFile.BlockWrite(blockBuffer.data(), count);
    CheckInOut();
    copied += count;
    window.SetProgressPosition(copied);
  }
  window.SetProgressPosition(window.ProgressMax());

  // The copy is whole on disk before anyone may take it for the program.
  targetFile.Flush();
  CheckInOut();
  sourceFile.Close();
  CheckInOut();
  targetFile.Close();
  CheckInOut();
}
