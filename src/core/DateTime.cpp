// Calendar arithmetic for TDateTime (proleptic Gregorian calendar).
#include "core/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "core/Exceptions.h"

namespace core {

static bool IsLeapYear(int y) {
  // For example, 1900 is not a leap year and 2000 is.
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

static int DaysInMonth(int y, int m) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Month must be 1 to 12 because it indexes the table. Callers check the range first.
  return (m == 2 && IsLeapYear(y)) ? 29 : days[m - 1];
}

bool IsValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Day number of a date with 0001-01-01 as day 1.
static int32_t DayNumber(int y, int m, int d) {
  // Worked example: 1899-12-30 gives 364 days into 1899 plus 693230 for the 1898 years before it,
  // 693594 in all. That equals DateDelta, so it encodes as TDateTime 0.
  int32_t n = d;
  for (int i = 1; i < m; ++i) n += DaysInMonth(y, i);
  int32_t py = y - 1;
  return n + py * 365 + py / 4 - py / 100 + py / 400;
}

std::optional<TDateTime> TryEncodeDate(int y, int m, int d) {
  if (!IsValidDate(y, m, d)) return std::nullopt;
  return TDateTime{double(DayNumber(y, m, d) - DateDelta)};
}

std::optional<TDateTime> TryEncodeTime(int h, int n, int s, int ms) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
    return std::nullopt;
  // Example: 12:00:00.000 is 43200000 ms, which is 0.5 of a day.
  return TDateTime{double(((h * 60 + n) * 60 + s) * 1000 + ms) / MSecsPerDay};
}

TDateTime EncodeDate(int y, int m, int d) {
  auto v = TryEncodeDate(y, m, d);
  if (!v) throw EConvertError("Invalid argument to date encode");
  return *v;
}

TDateTime EncodeTime(int h, int n, int s, int ms) {
  auto v = TryEncodeTime(h, n, s, ms);
  if (!v) throw EConvertError("Invalid argument to time encode");
  return *v;
}

TTimeStamp DateTimeToTimeStamp(TDateTime dt) {
  // Round to the millisecond first so that 23:59:59.9999 does not split badly.
  double ms = std::round(dt.Value * MSecsPerDay);
  // Integer division truncates toward zero. For -1.25 days the total is -108000000 ms, giving days
  // -1 and rest -21600000. The rest becomes 06:00 and Date becomes DateDelta - 1.
  int64_t total = static_cast<int64_t>(ms);
  int64_t days = total / MSecsPerDay;
  int64_t rest = total % MSecsPerDay;
  // Negative values count the time of day away from midnight, as the day fraction does.
  if (rest < 0) rest = -rest;
  return TTimeStamp{static_cast<int32_t>(rest), static_cast<int32_t>(days + DateDelta)};
}

TDateTime TimeStampToDateTime(TTimeStamp ts) {
  double days = double(ts.Date - DateDelta);
  double frac = double(ts.Time) / MSecsPerDay;
  // For negative days the fraction is subtracted, so Date DateDelta - 1 with Time 06:00 gives back
  // -1.25.
  return TDateTime{days >= 0 ? days + frac : days - frac};
}

double TimeStampToMSecs(TTimeStamp ts) {
  return double(ts.Date) * MSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  int64_t total = static_cast<int64_t>(msecs);
  // The split is at whole days: 2 * 86400000 + 5 gives Date 2 and Time 5.
  return TTimeStamp{static_cast<int32_t>(total % MSecsPerDay),
                    static_cast<int32_t>(total / MSecsPerDay)};
}

DateParts DecodeDate(TDateTime dt) {
  int32_t n = DateTimeToTimeStamp(dt).Date;
  // Day numbers below 1 lie before 0001-01-01 and decode as all zeros.
  if (n <= 0) return {0, 0, 0};
  // Walk 400-, 100-, 4- and 1-year cycles from 0001-01-01.
  int32_t d = n - 1;
  int y = 1;
  // A 400-year cycle has 146097 days and a century 36524. The count reaches 4 only on the cycle's
  // last day, Dec 31 of year 400, which is clamped back into the fourth century.
  y += 400 * (d / 146097);
  d %= 146097;
  int c = d / 36524;
  if (c == 4) c = 3;
  y += 100 * c;
  d -= c * 36524;
  y += 4 * (d / 1461);
  d %= 1461;
  int k = d / 365;
  // The same clamp applies here: k is 4 only on Dec 31 of the leap year closing a 4-year cycle.
  if (k == 4) k = 3;
  y += k;
  d -= k * 365;
  int m = 1;
  // At this point d is the zero-based day within year y.
  while (d >= DaysInMonth(y, m)) {
    d -= DaysInMonth(y, m);
    ++m;
  }
  return {y, m, d + 1};
}

TimeParts DecodeTime(TDateTime dt) {
  int32_t ms = DateTimeToTimeStamp(dt).Time;
  // Example: 45296789 ms gives 12:34:56.789.
  return {ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000};
}

TDateTime Now() {
  auto now = std::chrono::system_clock::now();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  localtime_r(&t, &tm);
  TDateTime d = EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  // A leap second's tm_sec of 60 is clamped so EncodeTime accepts it. The milliseconds come from
  // the same clock reading as the seconds.
  TDateTime h = EncodeTime(tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59), int(ms % 1000));
  return TDateTime{d.Value + h.Value};
}

TDateTime Date() {
  return TDateTime{std::floor(Now().Value)};
}

}  // namespace core
