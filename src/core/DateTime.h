// Date-time values as days since 1899-12-30 (fraction = time of day), and their calendar parts.
#pragma once

#include <cstdint>
#include <optional>

namespace core {

struct TDateTime {
  double Value = 0;  // days since 1899-12-30; the fraction is the time of day
  friend bool operator==(TDateTime a, TDateTime b) { return a.Value == b.Value; }
};

// Day number and time of day as the record slots hold them: Date counts 0001-01-01 as day 1.
struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // days, 0001-01-01 = 1
};

// Days between 0001-01-01 (day 1) and 1899-12-30 (TDateTime 0).
constexpr int32_t DateDelta = 693594;
constexpr int64_t MSecsPerDay = 86400000;

bool IsValidDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int min, int sec, int msec);
// Raise EConvertError on invalid parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);

struct DateParts {
  int Year, Month, Day;
};
struct TimeParts {
  int Hour, Min, Sec, MSec;
};
DateParts DecodeDate(TDateTime dt);
TimeParts DecodeTime(TDateTime dt);

TTimeStamp DateTimeToTimeStamp(TDateTime dt);
TDateTime TimeStampToDateTime(TTimeStamp ts);
// Milliseconds since the calendar's start: Date * 86400000 + Time.
double TimeStampToMSecs(TTimeStamp ts);
TTimeStamp MSecsToTimeStamp(double msecs);

// The local date and time now, and today at midnight.
TDateTime Now();
TDateTime Date();

}  // namespace core
