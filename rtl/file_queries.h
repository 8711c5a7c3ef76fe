#pragma once
// Questions about files by Windows path.

#include <string>

// Whether both paths name one file: the same file on the same volume,
// however each path spells it. False when either cannot be opened.
bool SameFile(const std::string& first, const std::string& second);
