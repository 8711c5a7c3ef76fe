#pragma once
// Time limits of the transport's waits, in ms: 0 and above wait at most
// that long; these name the values that mean something else.

#include <cstdint>

// Take the I/O object's read time limit.
inline constexpr std::int32_t kReadTimeLimit = -1;
// Wait as long as it takes.
inline constexpr std::int32_t kNoTimeLimit = -2;
// Look once and wait for nothing.
inline constexpr std::int32_t kNoWait = 0;

// How long a connect may take while an anti-freeze keeps the window alive:
// the connect then runs on a thread of its own.
inline constexpr std::int32_t kAntiFreezeConnectLimit = 120000;
