#pragma once
// The download client as the main window's layout stores it. The window and
// the fetch tool configure their clients with it, so that both behave alike.

#include <cstdint>

class TKvHTTP;

// The largest file the update can install: the copy counts in 32-bit
// signed bytes. A larger body fails as soon as it is known to be larger.
inline constexpr std::int64_t kLargestProgram = 0x7FFFFFFF;

// Applies the stored settings, which are the values a client has after
// construction, and bounds the body to what the update can install.
void ConfigureDownloadClient(TKvHTTP& client);
