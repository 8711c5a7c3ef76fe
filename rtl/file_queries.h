#pragma once
// Questions about files by Windows path.

#include <string>

// Whether a file (not a folder) exists at `path`. Its attributes decide;
// when they cannot be had for another reason than a missing file or path
// or an invalid name (the file is locked, access is denied), the listing
// of its folder decides.
bool FileExists(const std::string& path);

// Whether both paths name one file: the same file on the same volume,
// however each path spells it. False when either cannot be opened.
bool SameFile(const std::string& first, const std::string& second);
