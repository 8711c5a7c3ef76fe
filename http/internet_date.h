#pragma once
// Internet dates: the date texts of header lines and cookies, read in the
// forms servers send and written in the form requests carry.
//
// Forms read (day names and month names without regard to case):
//   Sun, 06 Nov 1994 08:49:37 GMT    day name, day, month, 4-digit year
//   Sunday, 06-Nov-94 08:49:37 GMT   parts joined by "-", 2-digit year
//   Sun Nov  6 08:49:37 1994         month before day, time before year
// and their variants: month names of other languages (MonthNames), a year
// of two digits (00-49 → 20xx, 50-99 → 19xx) or three (+1900), "AM"/"PM"
// after the time, "." as time separator, a named zone (ZoneTable) or a
// numeric one (+hhmm / -hhmm); no zone means GMT.
// Rejected: an empty text, a year that is not a number, an impossible date
// or time of day.

#include <iterator>
#include <string>
#include <string_view>

#include "rtl/date_time.h"

// Month names, row by row; the first row and month that match win. Empty
// cells match nothing.
inline constexpr std::string_view MonthNames[8][12] = {
    {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"},
    {"", "", "", "", "", "JUNE", "JULY", "", "SEPT", "", "", ""},
    {"", "", "MRZ", "", "MAI", "", "", "", "", "OKT", "", "DEZ"},
    {"ENO", "FBRO", "MZO", "AB", "", "", "", "AGTO", "SBRE", "OBRE", "NBRE", "DBRE"},
    {"", "", "MRT", "", "MEI", "", "", "", "", "OKT", "", ""},
    {"JANV", "FÉV", "MARS", "AVR", "MAI", "JUIN", "JUIL", "AOÛ", "SEPT", "", "", "DÉC"},
    {"", "FÉVR", "", "", "", "", "JUI", "AOÛT", "", "", "", ""},
    {"", "", "", "", "MAJ", "", "", "", "AVG", "", "", ""},
};

struct TZoneName {
  std::string_view Name;
  std::string_view Offset;  // "+hhmm" or "-hhmm" east of GMT
};

// Zone names; a name that occurs twice takes its first row.
inline constexpr TZoneName ZoneTable[] = {
    {"A", "+0100"},    {"ACDT", "+1030"}, {"ACST", "+0930"}, {"ADT", "-0300"},  {"AEDT", "+1100"},
    {"AEST", "+1000"}, {"AKDT", "-0800"}, {"AKST", "-0900"}, {"AST", "-0400"},  {"AWDT", "+0900"},
    {"AWST", "+0800"}, {"B", "+0200"},    {"BST", "+0100"},  {"C", "+0300"},    {"CDT", "+1030"},
    {"CDT", "-0500"},  {"CEDT", "+0200"}, {"CEST", "+0200"}, {"CET", "+0100"},  {"CST", "+1030"},
    {"CST", "+0930"},  {"CST", "-0600"},  {"CXT", "+0700"},  {"D", "+0400"},    {"E", "+0500"},
    {"EDT", "+1100"},  {"EDT", "-0400"},  {"EEDT", "+0300"}, {"EEST", "+0300"}, {"EET", "+0200"},
    {"EST", "+1100"},  {"EST", "+1000"},  {"EST", "-0500"},  {"F", "+0600"},    {"G", "+0700"},
    {"GMT", "+0000"},  {"H", "+0800"},    {"HAA", "-0300"},  {"HAC", "-0500"},  {"HADT", "-0900"},
    {"HAE", "-0400"},  {"HAP", "-0700"},  {"HAR", "-0600"},  {"HAST", "-1000"}, {"HAT", "-0230"},
    {"HAY", "-0800"},  {"HNA", "-0400"},  {"HNC", "-0600"},  {"HNE", "-0500"},  {"HNP", "-0800"},
    {"HNR", "-0700"},  {"HNT", "-0330"},  {"HNY", "-0900"},  {"I", "+0900"},    {"IST", "+0100"},
    {"K", "+1000"},    {"L", "+1100"},    {"M", "+1200"},    {"MDT", "-0600"},  {"MEHSZ", "+0300"},
    {"MESZ", "+0200"}, {"MEZ", "+0100"},  {"MSD", "+0400"},  {"MSK", "+0300"},  {"MST", "-0700"},
    {"N", "-0100"},    {"NDT", "-0230"},  {"NFT", "+1130"},  {"NST", "-0330"},  {"O", "-0200"},
    {"P", "-0300"},    {"PDT", "-0700"},  {"PST", "-0800"},  {"Q", "-0400"},    {"R", "-0500"},
    {"S", "-0600"},    {"T", "-0700"},    {"U", "-0800"},    {"UT", "+0000"},   {"UTC", "+0000"},
    {"V", "-0900"},    {"W", "-1000"},    {"WDT", "+0900"},  {"WEDT", "+0100"}, {"WEST", "+0100"},
    {"WET", "+0000"},  {"WST", "+0900"},  {"WST", "+0800"},  {"X", "-1100"},    {"Y", "-1200"},
    {"Z", "+0000"},
};
static_assert(std::size(ZoneTable) == 91);

// The moment `text` names, in local time; 0 when it cannot be read.
// EKvFailedToRetreiveTimeZoneInfo when the system gives no zone information.
TDateTime InternetDateToLocal(std::string_view text);

// The date and time as written, not yet moved by any zone, and the text
// after them (the zone). False, with `dateTime` 0, when `text` is no date.
bool ParseInternetDate(std::string_view text, TDateTime& dateTime, std::string& zoneText);

// The offset east of GMT that `zoneText` names, in days; 0 for a text that
// names none.
TDateTime ZoneOffset(std::string_view zoneText);

// A local time as the date of a request line: converted to GMT and written
// as "Sun, 06 Nov 1994 08:49:37 GMT".
// EKvFailedToRetreiveTimeZoneInfo when the system gives no zone information.
std::string LocalToHTTPDate(TDateTime localTime);
