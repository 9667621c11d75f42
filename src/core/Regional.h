// The user's regional short-date and long-time formats, date-time formatting and parsing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace core {

// Patterns use the letters y, m, d, h, n (minutes), s, z and "AM/PM"; "/" and ":" in a pattern
// stand for the date and time separators. Text in single or double quotes is copied as it is.
struct TFormatSettings {
  std::string ShortDateFormat = "yyyy-mm-dd";
  std::string LongTimeFormat = "hh:nn:ss";
  char DateSeparator = '-';
  char TimeSeparator = ':';
};

// The process-wide settings: read once from LC_TIME (nl_langinfo D_FMT and T_FMT) unless a test
// or the program injected others. Thread-safe.
TFormatSettings GetFormatSettings();
void SetFormatSettings(const TFormatSettings& fs);
// Forget injected settings; the next read takes them from LC_TIME again.
void ResetFormatSettings();

// Converts a strftime pattern ("%d.%m.%Y", "%H:%M:%S") into the pattern form above.
TFormatSettings FormatSettingsFromStrftime(std::string_view dateFmt, std::string_view timeFmt);

std::string FormatDateTime(std::string_view pattern, TDateTime dt, const TFormatSettings& fs);
std::string FormatDateTime(std::string_view pattern, TDateTime dt);

// Date, date-time and time text in the regional form (date in the order and with the separator
// of ShortDateFormat, time with the time separator: hours, minutes, optional seconds and an
// optional AM/PM marker), or in ISO 8601 ("2017-11-13", "2017-11-13 08:05:09.123",
// "2017-11-13T08:05:09").
std::optional<TDateTime> TryStrToDateTime(std::string_view s, const TFormatSettings& fs);
std::optional<TDateTime> TryStrToDateTime(std::string_view s);
// A time of day alone, or a date with a time (the date part is kept).
std::optional<TDateTime> TryStrToTime(std::string_view s, const TFormatSettings& fs);

}  // namespace core
