#pragma once
// Date-times as the program keeps them: local time, in days since
// 1899-12-30 with the time of day as the fraction; 0 means no time.

#include <cstdint>

using TDateTime = double;

inline constexpr TDateTime kNoDateTime = 0.0;
inline constexpr double kSecondsPerDay = 86400.0;

// False for an impossible date (years 1 to 9999).
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// False for an impossible time of day.
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);

// As above, raising EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);

struct TDateParts {
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int DayOfWeek = 0;  // 0 = Sunday
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
};
TDateParts DecodeDateTime(TDateTime value);

// The present local time.
TDateTime Now();

TDateTime IncSecond(TDateTime value, std::int64_t seconds);
