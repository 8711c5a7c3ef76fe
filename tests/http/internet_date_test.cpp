/*
 * Tests date handling. InternetDateToLocal reads the HTTP date forms and many loose variants,
 * applies the written zone and gives local time. ParseInternetDate gives the clock time as
 * written, together with its zone text. LocalToHTTPDate writes a local time back as GMT.
 * TScopedTimeZone sets the process's local zone for the rest of a block, and every expected value
 * depends on that setting.
 */
#include "http/internet_date.h"

#include <gtest/gtest.h>

#include "tests/fixtures/time_zone.h"

namespace {

// TDateTime counts days, so a date and a time of day add up to one moment.
TDateTime Moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return EncodeDate(year, month, day) + EncodeTime(hour, minute, second, 0);
}

// Every accepted form and every reject, read with the local zone at GMT so
// that the expected moment is the GMT one; 0 means the text is refused.
TEST(InternetDate, FormsVariantsAndRejects) {
  // With the local zone at GMT, the local result equals the moment the text names in GMT.
  const TScopedTimeZone zone("UTC0");
  const TDateTime sample = Moment(1994, 11, 6, 8, 49, 37);
  struct {
    const char* text;
    TDateTime expected;
  } const cases[] = {
      // The three HTTP forms.
      {"Sun, 06 Nov 1994 08:49:37 GMT", sample},
      {"Sunday, 06-Nov-94 08:49:37 GMT", sample},
      {"Sun Nov  6 08:49:37 1994", sample},
      // Day names and spacing.
      {"Sun,06 Nov 1994 08:49:37 GMT", sample},
      {"sun, 06 nov 1994 08:49:37 gmt", sample},
      {"06 Nov 1994 08:49:37 GMT", sample},
      {"  Sun, 06 Nov 1994   08:49:37 GMT  ", sample},
      {"06 Nov 1994", Moment(1994, 11, 6)},
      {"06 Nov 1994 08.49.37 GMT", sample},
      {"06 Nov 1994 08:49 GMT", Moment(1994, 11, 6, 8, 49)},
      // Zones: numeric, named (first row of a name wins), unknown.
      {"Sun, 06 Nov 1994 08:49:37 +0100", Moment(1994, 11, 6, 7, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 -0230", Moment(1994, 11, 6, 11, 19, 37)},
      {"Sun, 06 Nov 1994 08:49:37 CST", Moment(1994, 11, 5, 22, 19, 37)},
      {"Sun, 06 Nov 1994 08:49:37 pst", Moment(1994, 11, 6, 16, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 MESZ", Moment(1994, 11, 6, 6, 49, 37)},
      {"Sun, 06 Nov 1994 08:49:37 XYZ", sample},
      {"Sun, 06 Nov 1994 08:49:37 +2500", sample},
      {"Sun, 06 Nov 1994 08:49:37 +01", sample},
      // Years of two and three digits.
      {"Thu, 01-Jan-49 00:00:00 GMT", Moment(2049, 1, 1)},
      {"Sun, 01-Jan-50 00:00:00 GMT", Moment(1950, 1, 1)},
      {"06 Nov 094 08:49:37 GMT", sample},
      // Month names of other languages, accented ones in either case.
      {"06 Okt 2021 10:00:00 GMT", Moment(2021, 10, 6, 10)},
      {"06 MRZ 2021", Moment(2021, 3, 6)},
      {"06 Dbre 2021", Moment(2021, 12, 6)},
      {"06 Sept 2021", Moment(2021, 9, 6)},
      {"06 FÉV 2021", Moment(2021, 2, 6)},
      {"06 fév 2021", Moment(2021, 2, 6)},
      {"06 AOÛT 2021", Moment(2021, 8, 6)},
      {"06 Maj 2021", Moment(2021, 5, 6)},
      // AM and PM; the zone after the marker still counts.
      {"Sun, 06 Nov 1994 08:49:37 PM GMT", Moment(1994, 11, 6, 20, 49, 37)},
      {"Sun, 06 Nov 1994 12:00:00 AM GMT", Moment(1994, 11, 6)},
      {"Sun, 06 Nov 1994 12:30:00 PM GMT", Moment(1994, 11, 6, 12, 30)},
      {"Sun, 06 Nov 1994 08:49:37 PM +0100", Moment(1994, 11, 6, 19, 49, 37)},
      // Rejects.
      {"", 0},
      {"   ", 0},
      {"Sun, 31 Feb 1994 08:49:37 GMT", 0},
      {"Sun, 06 Nov 1994 25:00:00 GMT", 0},
      {"Sun, 06 Nov 1994 08:60:00 GMT", 0},
      {"Sun, 06 Nov year 08:49:37 GMT", 0},
      {"Sun, 06 Xyz 1994 08:49:37 GMT", 0},
      {"Sunday", 0},
  };
  // Rejects expect 0, the value a refused text yields. Two-digit years below 50 land in the 2000s,
  // and 50 or above in the 1900s. A zone the parser does not know, or an offset it cannot read,
  // leaves the time as GMT.
  for (const auto& c : cases) {
    EXPECT_NEAR(InternetDateToLocal(c.text), c.expected, 1e-9) << '"' << c.text << '"';
  }
}

TEST(InternetDate, ResultIsInLocalTime) {
  const TDateTime gmt = Moment(1994, 11, 6, 8, 49, 37);
  {
    // One hour ahead of GMT adds 1/24 of a day to the result.
    const TScopedTimeZone zone("CET-1");
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"), gmt + 1.0 / 24, 1e-9);
  }
  {
    const TScopedTimeZone zone("EST5");
    EXPECT_NEAR(InternetDateToLocal("Sun, 06 Nov 1994 08:49:37 GMT"), gmt - 5.0 / 24, 1e-9);
  }
}

TEST(InternetDate, ParsedDateKeepsTheZoneTextApart) {
  TDateTime dateTime = 1;
  std::string zoneText = "x";
  // The moment keeps the written clock time without applying +0100. The zone text is everything
  // after the time, including the part in parentheses, and ZoneOffset reads one hour from it.
  ASSERT_TRUE(ParseInternetDate("Sun, 06 Nov 1994 08:49:37 +0100 (CET)", dateTime, zoneText));
  EXPECT_NEAR(dateTime, Moment(1994, 11, 6, 8, 49, 37), 1e-9);
  EXPECT_EQ(zoneText, "+0100 (CET)");
  EXPECT_NEAR(ZoneOffset(zoneText), 1.0 / 24, 1e-12);
  // On failure, dateTime is reset to 0 rather than left at its earlier value.
  EXPECT_FALSE(ParseInternetDate("31 Feb 1994", dateTime, zoneText));
  EXPECT_EQ(dateTime, 0.0);
}

TEST(HTTPDate, LocalTimeIsWrittenInGMT) {
  const TScopedTimeZone zone("CET-1");
  const TDateTime local = Moment(1994, 11, 6, 9, 49, 37);
  EXPECT_EQ(LocalToHTTPDate(local), "Sun, 06 Nov 1994 08:49:37 GMT");
  // Taking off the local hour here crosses midnight and the year back into 2020.
  EXPECT_EQ(LocalToHTTPDate(Moment(2021, 1, 1, 0, 30, 5)), "Thu, 31 Dec 2020 23:30:05 GMT");
  // Writing and reading back gives the same local moment.
  EXPECT_NEAR(InternetDateToLocal(LocalToHTTPDate(local)), local, 1e-9);
}

}  // namespace
