#include "app/install.h"

#include <cstdint>

#include "app/block_copy.h"
#include "app/settings.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "rtl/untyped_file.h"

namespace {

std::string PartialPathBeside(const std::string& target) {
  return ProgramFolderOf(target) + kPartialFileName;
}

// Renames the whole, synced file `partial` over `target` and returns once
// the new name is on disk. A file it replaces hands on its permission bits,
// so that the program stays runnable for whoever could run it.
void PutInPlace(const std::string& partial, const std::string& target) {
  using namespace platform;
  if (ReplaceFile(target, partial, REPLACEFILE_WRITE_THROUGH)) return;
  if (GetLastError() == ERROR_FILE_NOT_FOUND && MoveFileEx(partial, target, MOVEFILE_WRITE_THROUGH)) return;
  RaiseInOutError(static_cast<std::int32_t>(GetLastError()));
}

// Removes the partial file on every way out but a successful one.
class TPartialFile {
 public:
  explicit TPartialFile(std::string path) : path_(std::move(path)) {}
  ~TPartialFile() {
    if (!placed_) platform::DeleteFile(path_);
  }
  TPartialFile(const TPartialFile&) = delete;
  TPartialFile& operator=(const TPartialFile&) = delete;

  const std::string& Path() const { return path_; }
  void PutInPlaceOf(const std::string& target) {
    PutInPlace(path_, target);
    placed_ = true;
  }

 private:
  std::string path_;
  bool placed_ = false;
};

// The limits of the copy, checked before anything is touched.
void CheckTheCopyCanTake(const std::string& source, const std::string& target) {
  using namespace platform;
  if (Utf16Length(target) > kMaxFileRecordName) RaiseInOutError(ERROR_FILENAME_EXCED_RANGE);
  const DWORD attributes = GetFileAttributes(target);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    RaiseInOutError(ERROR_ACCESS_DENIED);
  }
  TFileRecord sourceFile;
  sourceFile.BindName(source);
  CheckInOut();
  sourceFile.OpenExisting();
  CheckInOut();
  const std::int32_t size = sourceFile.Size();
  CheckInOut();
  if (size < 0) RaiseInOutError(ERROR_FILE_TOO_LARGE);
}

}  // namespace

void InstallCopy(const std::string& source, const std::string& target, IUpdateWindow& window) {
  CheckTheCopyCanTake(source, target);
  TPartialFile partial(PartialPathBeside(target));
  BlockCopy(source, partial.Path(), window);
  partial.PutInPlaceOf(target);
}

void RemoveLeftover(const std::string& folder) { platform::DeleteFile(folder + kPartialFileName); }
