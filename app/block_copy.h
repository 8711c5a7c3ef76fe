#pragma once
// Copies the downloaded file into the program folder in 1024-byte blocks,
// moving the window's progress bar from 0 to the file's size.

#include <string>

#include "app/update_window.h"

// Copies the file `source` to the new file `target` (Windows paths; the
// target must not exist yet, not even as a symbolic link), syncs the target
// to disk and returns with both closed. Raises EInOutError with the
// platform's error code at the first file routine that fails (80 for a
// target that exists, 101 for a short write; 206 for a target name of 260
// UTF-16 units or more, before any file is touched), and the progress bar's
// EInvalidOperation for a size of 2 GiB or more, after the target was
// created empty. Nothing is undone on failure, but both files are closed so
// that the user can move the file by hand.
void BlockCopy(const std::string& source, const std::string& target, IUpdateWindow& window);
