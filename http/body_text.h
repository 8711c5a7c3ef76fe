#pragma once
// A body as text, for reports of refused responses.

#include <string>
#include <string_view>

#include "rtl/stream.h"

// The bytes of `stream` from its position to its end, decoded in the
// character set `charsetName` names; for an empty or unknown name, byte by
// byte, each byte the character of the same code. Leaves the position at
// the end.
std::string BodyText(TStream& stream, std::string_view charsetName);
