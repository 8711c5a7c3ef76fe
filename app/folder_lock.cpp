/*
 * Opens handles on the working folder and, when one is named, the program folder, and drops a
 * second handle that names the same folder. It then locks all of them or none, and the destructor
 * closes the handles.
 */
#include "app/folder_lock.h"

#include <string>

namespace {

// Two handles are one file when the volume serial and both file index halves match; a failed query
// counts as different.
bool SameFile(platform::HANDLE first, platform::HANDLE second) {
  platform::BY_HANDLE_FILE_INFORMATION one;
  platform::BY_HANDLE_FILE_INFORMATION other;
  return platform::GetFileInformationByHandle(first, &one) && platform::GetFileInformationByHandle(second, &other) &&
         one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

}  // namespace

TFolderLocks::TFolderLocks(const std::string& programFolder) {
  using namespace platform;
  std::vector<std::string> folders = {"."};
  if (!programFolder.empty()) folders.push_back(programFolder);
  for (const std::string& folder : folders) {
    const HANDLE held = CreateFile(folder, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS);
    if (held == INVALID_HANDLE_VALUE) continue;
    if (!folders_.empty() && SameFile(folders_.front(), held)) {
      CloseHandle(held);
      continue;
    }
    folders_.push_back(held);
  }
}

TFolderLocks::~TFolderLocks() {
  for (const platform::HANDLE folder : folders_) platform::CloseHandle(folder);
}

bool TFolderLocks::TryTake() {
  using namespace platform;
  for (std::size_t taken = 0; taken < folders_.size(); ++taken) {
    if (LockFileEx(folders_[taken], LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY)) continue;
    while (taken > 0) UnlockFileEx(folders_[--taken]);
    return false;
  }
  return true;
}
