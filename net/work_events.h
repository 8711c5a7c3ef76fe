#pragma once
// Work notifications: how a transfer reports its progress.

#include <cstdint>
#include <functional>

class TKvComponent;

enum class TWorkMode { wmRead, wmWrite };

// The outermost transfer of a mode begins; `AWorkCountMax` is the expected
// total, 0 when not known.
using TWorkBeginEvent =
    std::function<void(TKvComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCountMax)>;
// Bytes moved; `AWorkCount` is the running total since the outermost begin.
using TWorkEvent = std::function<void(TKvComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TKvComponent* ASender, TWorkMode AWorkMode)>;
