/*
 * Converts between calendar dates, times of day and the day-count TDateTime, and reads the local
 * clock. The Try functions check ranges and fill in a value, the Encode functions wrap them and
 * raise EConvertError, and DecodeDateTime splits a value back into parts. Both directions go
 * through the two day-count helpers, shifted by kOriginToUnixEpoch.
 */
#include "rtl/date_time.h"

#include <cmath>

#include "platform/kernel.h"
#include "rtl/exception.h"

namespace {

// Days from 1970-01-01 to 1899-12-30, the day count's origin.
constexpr std::int64_t kOriginToUnixEpoch = 25569;

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Expects a month from 1 to 12, which TryEncodeDate checks before calling, since the month indexes
// the table.
int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Civil calendar to days since 1970-01-01 and back (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls last in its year; 146097 is the days in 400 years (400 * 365 + 97 leap days). Example:
  // 1970-01-01 gives year 1969, era 4, yearOfEra 369, dayOfYear 306 and dayOfEra 135080, and 4 *
  // 146097 + 135080 = 719468, which the last line subtracts to give 0.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  // Subtracting 146096 first makes the division round down for days before the era's start, so
  // dayOfEra stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2));
}

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
    return false;
  }
  // For example, 2000-01-01 is 10957 days after 1970-01-01, so it encodes as 10957 + 25569 =
  // 36526.
  result = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                               kOriginToUnixEpoch);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
      millisecond > 999) {
    return false;
  }
  // For example, 12:00:00.000 is 43200000 of the day's 86400000 milliseconds, which gives 0.5.
  result = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / (kSecondsPerDay * 1000.0);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result{};
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
  TDateTime result{};
  if (!TryEncodeTime(hour, minute, second, millisecond, result)) {
    throw EConvertError("Invalid argument to time encode");
  }
  return result;
}

TDateParts DecodeDateTime(TDateTime value) {
  TDateParts parts;
  const double whole = std::floor(value);
  // floor keeps the fraction between 0 and 1, negative values included; rounding to whole
  // milliseconds turns a fraction just below 1 into 86400000, which the next step carries into the
  // day.
  auto milliseconds = static_cast<std::int64_t>(std::llround((value - whole) * kSecondsPerDay * 1000.0));
  auto days = static_cast<std::int64_t>(whole);
  if (milliseconds >= 86400000) {  // rounding reached the next day
    milliseconds -= 86400000;
    ++days;
  }
  CivilFromDays(days - kOriginToUnixEpoch, parts.Year, parts.Month, parts.Day);
  parts.DayOfWeek =
      static_cast<int>(((days - kOriginToUnixEpoch) % 7 + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  parts.Hour = static_cast<int>(milliseconds / 3600000);
  parts.Minute = static_cast<int>(milliseconds / 60000 % 60);
  parts.Second = static_cast<int>(milliseconds / 1000 % 60);
  parts.Millisecond = static_cast<int>(milliseconds % 1000);
  return parts;
}

TDateTime Now() {
  platform::SYSTEMTIME time;
  platform::GetLocalTime(time);
  // The date part is a whole number and the time part a fraction below 1, so their sum is the
  // moment.
  return EncodeDate(time.wYear, time.wMonth, time.wDay) +
         EncodeTime(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds);
}

TDateTime IncSecond(TDateTime value, std::int64_t seconds) {
  // 86400 seconds add exactly 1.0, one day; a negative count goes back.
  return value + static_cast<double>(seconds) / kSecondsPerDay;
}
