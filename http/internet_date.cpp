/*
 * Reads dates by peeling the text from the left: an optional day name, then day and month in
 * either order, then a year (or a time and then the year), then a time, leaving the rest as the
 * zone. ParseInternetDate yields the date and time as written, not moved by any zone. ZoneOffset
 * turns the rest into an offset, and InternetDateToLocal subtracts it to reach GMT and then adds
 * the local offset. LocalToHTTPDate runs the other way, subtracting the local offset before it
 * writes. Both conversions ask the system for the zone's offset on each call.
 */
#include "http/internet_date.h"

#include <utility>

#include "http/http_exceptions.h"
#include "platform/code_page.h"
#include "platform/kernel.h"
#include "rtl/format.h"
#include "rtl/text.h"

namespace {

constexpr std::string_view kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::string_view kMonthAbbreviations[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr double kMinutesPerDay = 1440.0;

bool IsDayName(std::string_view text) {
  for (const std::string_view day : kDayNames) {
    if (SameText(text, day)) return true;
  }
  return false;
}

// 1 to 12, or 0 when `name` is in no row. The accented names compare with
// Latin-1 case folding too, so "fév" is February like "FÉV".
int MonthOf(std::string_view name) {
  // An empty name is turned away here, so that it can never equal one of the empty cells of
  // MonthNames.
  if (name.empty()) return 0;
  for (const auto& row : MonthNames) {
    for (int month = 0; month < 12; ++month) {
      if (platform::SameTextFolded(name, row[month])) return month + 1;
    }
  }
  return 0;
}

// The text before the first `separator` (all of it when there is none);
// `text` keeps what follows, start trimmed.
std::string FetchPart(std::string& text, char separator) {
  std::string_view rest = text;
  std::string part(Fetch(rest, std::string_view(&separator, 1)));
  text = std::string(TrimLeft(rest));
  return part;
}

// The local zone's present offset east of GMT, in days.
TDateTime LocalOffset() {
  platform::LONG biasMinutes = 0;
  if (!platform::GetTimeZoneBias(biasMinutes)) throw EKvFailedToRetreiveTimeZoneInfo();
  // The bias is negated and scaled to days: a bias of −120 minutes gives 120 / 1440 ≈ 0.083 days
  // east.
  return -biasMinutes / kMinutesPerDay;
}

// Takes an "AM" or "PM" marker out of `rest`. The text after the marker
// stays: it holds the zone, and dropping it would move the moment.
void TakeMeridiem(std::string& rest, bool& morning, bool& afternoon) {
  // "AM" is looked for before "PM", and only the first marker found is taken. It becomes a space,
  // so that the time and the zone on either side of it stay apart.
  for (const auto& [marker, flag] : {std::pair{"AM", &morning}, std::pair{"PM", &afternoon}}) {
    const std::size_t at = rest.find(marker);
    if (at == std::string::npos) continue;
    *flag = true;
    rest = rest.substr(0, at) + " " + rest.substr(at + 2);
    return;
  }
}

}  // namespace

bool ParseInternetDate(std::string_view text, TDateTime& dateTime, std::string& zoneText) {
  dateTime = kNoDateTime;
  zoneText.clear();
  std::string rest(Trim(text));
  if (rest.empty()) return false;

  if (rest.size() >= 3 && IsDayName(std::string_view(rest).substr(0, 3))) {
    // "Sun,06 Nov 1994" gets a space after its comma, so that the fetch below drops only "Sun,".
    // "Sunday, 06-Nov-94" has no comma at index 3, so the fetch drops "Sunday," whole.
    if (rest.size() > 4 && rest[3] == ',' && rest[4] != ' ') rest.insert(4, " ");
    FetchPart(rest, ' ');
  }

  const std::size_t dash = rest.find('-');
  const std::size_t space = rest.find(' ');
  // "-" separates the date parts only when a dash comes before the first space and not at the
  // start. "06-Nov-94 08:49:37" uses "-", while "Nov  6 08:49:37 1994" uses " ".
  const char dateSeparator = dash != std::string::npos && dash >= 1 && dash < space ? '-' : ' ';

  int day = 0;
  int month = 0;
  const std::string first = FetchPart(rest, dateSeparator);
  // Whichever of the first two parts is a month name decides their order. An unreadable day
  // becomes 1, and a month found nowhere stays 0, so TryEncodeDate below rejects the date.
  if (MonthOf(first) != 0) {
    month = MonthOf(first);
    day = TryStrToInt(FetchPart(rest, dateSeparator)).value_or(1);
  } else {
    day = TryStrToInt(first).value_or(1);
    month = MonthOf(FetchPart(rest, dateSeparator));
  }

  std::string yearText = FetchPart(rest, ' ');
  if (!TryStrToInt(yearText)) {
    // A time before the year, as in "Sun Nov  6 08:49:37 1994".
    const std::string time = yearText;
    yearText = FetchPart(rest, ' ');
    // The time goes back in front of the rest, so that the time step below still finds it first.
    rest = time + " " + rest;
  }
  const std::optional<std::int32_t> writtenYear = TryStrToInt(yearText);
  if (!writtenYear) return false;
  int year = *writtenYear;
  // "94" gives 1994, "07" gives 2007 and "105" gives 2005; a year of four digits stands as
  // written.
  if (yearText.size() == 2 && year >= 0 && year <= 49) {
    year += 2000;
  } else if (yearText.size() == 2 && year >= 50 && year <= 99) {
    year += 1900;
  } else if (yearText.size() == 3 && year >= 0) {
    year += 1900;
  }

  TDateTime result{};
  if (!TryEncodeDate(year, month, day, result)) return false;

  bool morning = false;
  bool afternoon = false;
  TakeMeridiem(rest, morning, afternoon);
  rest = std::string(TrimLeft(rest));

  // "." is the time separator whenever the rest holds any dot. With no separator at all, the rest
  // holds no time and is taken whole as the zone.
  const char timeSeparator = rest.find('.') != std::string::npos ? '.' : ':';
  if (rest.find(timeSeparator) != std::string::npos) {
    std::string time = FetchPart(rest, ' ');
    int hour = TryStrToInt(FetchPart(time, timeSeparator)).value_or(0);
    const int minute = TryStrToInt(FetchPart(time, timeSeparator)).value_or(0);
    const int second = TryStrToInt(FetchPart(time, timeSeparator)).value_or(0);
    // "12:30 AM" becomes 00:30 and "1:15 PM" becomes 13:15. Missing minutes or seconds read as 0,
    // and TryEncodeTime rejects an hour such as 25.
    if (morning && hour == 12) hour = 0;
    if (afternoon && hour < 12) hour += 12;
    TDateTime timeOfDay{};
    if (!TryEncodeTime(hour, minute, second, 0, timeOfDay)) return false;
    result += timeOfDay;
  }

  dateTime = result;
  zoneText = std::string(TrimLeft(rest));
  return true;
}

TDateTime ZoneOffset(std::string_view zoneText) {
  // Only the first word counts. A word without a sign is looked up in ZoneTable. An empty or
  // unknown word falls back to "-0000", which encodes to 0, that is GMT.
  const std::string_view zone = zoneText.substr(0, zoneText.find(' '));
  std::string_view offset = zone;
  if (zone.empty() || (zone.front() != '+' && zone.front() != '-')) {
    offset = "-0000";
    for (const TZoneName& row : ZoneTable) {
      if (SameText(zone, row.Name)) {
        offset = row.Offset;
        break;
      }
    }
  }
  // "+0530" encodes hours 05 and minutes 30 to 5.5/24 ≈ 0.229 days, and "-0800" gives −0.333 days.
  // Any other shape gives 0.
  if (offset.size() != 5 || (offset.front() != '+' && offset.front() != '-')) return 0;
  for (const char c : offset.substr(1)) {
    if (c < '0' || c > '9') return 0;
  }
  TDateTime result{};
  if (!TryEncodeTime(StrToInt(offset.substr(1, 2)), StrToInt(offset.substr(3, 2)), 0, 0, result)) return 0;
  return offset.front() == '-' ? -result : result;
}

TDateTime InternetDateToLocal(std::string_view text) {
  TDateTime dateTime{};
  std::string zoneText;
  if (!ParseInternetDate(text, dateTime, zoneText)) return kNoDateTime;
  // For "06 Nov 1994 08:49:37 +0200", subtracting the offset gives 06:49:37 GMT, and the local
  // offset is then added.
  return dateTime - ZoneOffset(zoneText) + LocalOffset();
}

std::string LocalToHTTPDate(TDateTime localTime) {
  const TDateParts parts = DecodeDateTime(localTime - LocalOffset());
  const std::string time = Format("%.2d:%.2d:%.2d", {parts.Hour, parts.Minute, parts.Second});
  // kMonthAbbreviations starts at index 0, hence Month − 1. The time is formatted first, so that
  // it drops into the pattern as one string.
  return Format("%s, %.2d %s %.4d %s %s", {kDayNames[parts.DayOfWeek], parts.Day,
                                           kMonthAbbreviations[parts.Month - 1], parts.Year, time, "GMT"});
}
