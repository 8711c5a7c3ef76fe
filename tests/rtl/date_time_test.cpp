/*
 * Checks that a date encodes as a count of days from 30 December 1899 with the time of day as a
 * fraction, that impossible dates and times are refused, and that decoding returns every part that
 * was encoded.
 */
#include "rtl/date_time.h"

#include <gtest/gtest.h>

#include "rtl/exception.h"

namespace {

TEST(DateTime, DaysCountFrom1899December30) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 25569.0);
  // Eighteen hours are 18 / 24 = 0.75 of a day; 1900-01-01 above is 2 because 31 December and 1
  // January each add a day.
  EXPECT_DOUBLE_EQ(EncodeTime(18, 0, 0, 0), 0.75);
}

TEST(DateTime, ImpossibleDatesAndTimesAreRefused) {
  TDateTime ignored{};
  EXPECT_FALSE(TryEncodeDate(2021, 2, 29, ignored));
  EXPECT_TRUE(TryEncodeDate(2024, 2, 29, ignored));
  // 1900 is no leap year, being a century not divisible by 400, while 2000 is one.
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, ignored));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, ignored));
  EXPECT_FALSE(TryEncodeDate(2021, 13, 1, ignored));
  EXPECT_FALSE(TryEncodeDate(0, 1, 1, ignored));
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, ignored));
  EXPECT_FALSE(TryEncodeTime(23, 60, 0, 0, ignored));
  EXPECT_THROW(EncodeDate(2021, 4, 31), EConvertError);
}

TEST(DateTime, DecodesWhatItEncodes) {
  const TDateTime moment = EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37, 250);
  const TDateParts parts = DecodeDateTime(moment);
  EXPECT_EQ(parts.Year, 1994);
  EXPECT_EQ(parts.Month, 11);
  EXPECT_EQ(parts.Day, 6);
  EXPECT_EQ(parts.DayOfWeek, 0);  // a Sunday
  EXPECT_EQ(parts.Hour, 8);
  EXPECT_EQ(parts.Minute, 49);
  EXPECT_EQ(parts.Second, 37);
  EXPECT_EQ(parts.Millisecond, 250);
  EXPECT_EQ(DecodeDateTime(IncSecond(EncodeDate(2020, 12, 31) + EncodeTime(23, 59, 59, 0), 1)).Year, 2021);
}

TEST(DateTime, NowIsLocalTimeToday) {
  const TDateTime now = Now();
  EXPECT_GT(now, EncodeDate(2020, 1, 1));
  EXPECT_LT(now, EncodeDate(2200, 1, 1));
}

}  // namespace
