#pragma once
// Text helpers used throughout: ASCII case rules for protocol words,
// trimming of blanks (every code up to 32) and decimal conversions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Equal without regard to ASCII letter case.
bool SameText(std::string_view left, std::string_view right);

// ASCII letters only; every other byte stays as it is.
std::string UpperCase(std::string_view text);

// Whether `text` begins with / ends with / contains `part`, without regard to ASCII case.
bool StartsText(std::string_view part, std::string_view text);
bool EndsText(std::string_view part, std::string_view text);
bool ContainsText(std::string_view text, std::string_view part);

// Position of `part` in `text` without regard to ASCII case, or npos.
std::size_t FindText(std::string_view text, std::string_view part);

// The text before the first `separator`, all of it when there is none;
// `text` keeps what follows the separator (nothing when there is none).
std::string_view Fetch(std::string_view& text, std::string_view separator);

// Blanks are the codes 0 to 32.
bool IsBlank(char c);
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Decimal numbers: an optional sign and digits only, nothing around them;
// empty when the text is no such number or does not fit.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
std::optional<std::int64_t> TryStrToInt64(std::string_view text);

// As above, raising EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

std::int32_t StrToIntDef(std::string_view text, std::int32_t fallback);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t fallback);

// Hexadecimal digits only (either case); empty when no such number or too big.
std::optional<std::int64_t> TryHexToInt64(std::string_view text);

std::string IntToStr(std::int64_t value);

// `text` in double quotes for a report, at most `most` bytes of it (then
// "..."), every byte that is no printable ASCII written as \xNN.
std::string QuotedExcerpt(std::string_view text, std::size_t most);

// `text` with every "%XX" turned into its byte; empty for a "%" without
// two hexadecimal digits after it.
std::optional<std::string> PercentDecoded(std::string_view text);
