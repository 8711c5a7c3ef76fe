#pragma once
// One update at a time in a folder: a run takes an advisory lock on the
// folder itself before it touches anything in it, and holds it until it
// ends. Another run of the updater waits for it; nothing else is kept out,
// and nothing is left behind in the folder.

#include <string>
#include <vector>

#include "platform/files.h"

class TFolderLocks {
 public:
  // Holds the working folder and, unless `programFolder` is empty, the
  // program folder, ready to be locked. A folder that cannot be held (it
  // is missing) is left out: nothing of the run's can be written there
  // either. One folder under two names is locked once.
  explicit TFolderLocks(const std::string& programFolder);
  // Releases the locks.
  ~TFolderLocks();
  TFolderLocks(const TFolderLocks&) = delete;
  TFolderLocks& operator=(const TFolderLocks&) = delete;

  // Takes every lock at once or none of them, without waiting; whether it
  // took them. Taking them one by one could hold one run on the working
  // folder while another holds it on the program folder, each waiting for
  // the other.
  bool TryTake();

 private:
  std::vector<platform::HANDLE> folders_;
};
