#pragma once
// Puts a new file in the place of an old one so that the old one is never
// lost: the new file is written beside its target under a name of its own,
// synced to disk, and renamed over the target, whose folder is synced in
// turn. Until that rename the target is as it was; a failure removes what
// was written beside it.

#include <string>

#include "app/update_window.h"
#include "platform/files.h"

// The name a file has while it is written beside its target. It is the
// updater's own, and as long as the target's name, so it fits wherever the
// target's name fits.
inline constexpr const char* kPartialFileName = "Plexaro35.new";

// Copies the file that `source` has open (the run's own download, read
// through its handle and never by a name that another could have changed)
// over `target` with BlockCopy's blocks and progress. The new copy takes the
// old one's permission bits, less set-user-ID, set-group-ID and sticky, and,
// for a caller that may, its owner, through its handle. Raises EInOutError
// (or the progress bar's EInvalidOperation); the target stays as it was
// then. Before anything is touched it refuses a target that no file record
// holds (ERROR_FILENAME_EXCED_RANGE), a folder at the target
// (ERROR_ACCESS_DENIED) and a source of 2 GiB or more
// (ERROR_FILE_TOO_LARGE); an old copy that is no file (a symbolic link) is
// not replaced (ERROR_ACCESS_DENIED).
void InstallCopy(platform::HANDLE source, const std::string& target, IUpdateWindow& window);

// Removes what an interrupted save or copy left in `folder` (a folder part
// as ProgramFolderOf gives it; empty: the working folder).
void RemoveLeftover(const std::string& folder);
