#pragma once
// Copies the downloaded file into the program folder in 1024-byte blocks,
// moving the window's progress bar from 0 to the file's size.

#include "app/update_window.h"
#include "rtl/untyped_file.h"

// Copies the open file `source`, from its start, into the new, open file
// `target`, and syncs the target to disk. Raises EInOutError with the
// platform's error code at the first file routine that fails (101 for a
// short write), and the progress bar's EInvalidOperation for a size of
// 2 GiB or more, before a byte is copied. The files stay open for their
// records' owner, who closes them: checked when the copy goes on, by the
// records themselves on every other way out, so that the user can move
// the file by hand.
void BlockCopy(TFileRecord& source, TFileRecord& target, IUpdateWindow& window);
