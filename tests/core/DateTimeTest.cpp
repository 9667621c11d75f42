// Calendar arithmetic, regional formats and date-time parsing.
#include <gtest/gtest.h>

#include "core/DateTime.h"
#include "core/Regional.h"

using namespace core;

// Day 1 is 1 January of year 1, and 30 December 1899 is DateDelta days on.
TEST(DateTime, DayNumbersCountFromYearOne) {
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)).Date, 1);
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1899, 12, 30)).Date, DateDelta);
  TDateTime dt{EncodeDate(2017, 11, 13).Value + EncodeTime(8, 5, 9, 250).Value};
  TTimeStamp ts = DateTimeToTimeStamp(dt);
  // Milliseconds since midnight: 485 minutes, then 29109 seconds, then 29109250.
  EXPECT_EQ(ts.Time, ((8 * 60 + 5) * 60 + 9) * 1000 + 250);
  EXPECT_EQ(TimeStampToDateTime(ts), dt);
  // 2000-02-29 checks the 400-year leap rule; 1900-03-01 follows February of a century year that
  // is not a leap year.
  for (auto [y, m, d] : {std::tuple{2000, 2, 29}, {1900, 3, 1}, {2026, 12, 31}, {1, 1, 1}}) {
    DateParts p = DecodeDate(EncodeDate(y, m, d));
    EXPECT_EQ(p.Year, y);
    EXPECT_EQ(p.Month, m);
    EXPECT_EQ(p.Day, d);
  }
  // 2023 is not a leap year.
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29));
}

TEST(Regional, FormatsFromStrftimePatterns) {
  TFormatSettings sv = FormatSettingsFromStrftime("%Y-%m-%d", "%H:%M:%S");
  // %y gives a two-digit year and %r a 12-hour time with AM or PM, so 15:06:07 becomes 03:06:07
  // PM.
  TFormatSettings us = FormatSettingsFromStrftime("%m/%d/%y", "%r");
  TDateTime dt{EncodeDate(2026, 3, 4).Value + EncodeTime(15, 6, 7, 0).Value};
  EXPECT_EQ(FormatDateTime(sv.ShortDateFormat + " " + sv.LongTimeFormat, dt, sv),
            "2026-03-04 15:06:07");
  EXPECT_EQ(FormatDateTime(us.ShortDateFormat + " " + us.LongTimeFormat, dt, us),
            "03/04/26 03:06:07 PM");
  EXPECT_EQ(FormatDateTime("yyyymmdd", dt, sv), "20260304");
}

TEST(Regional, ParsesRegionalAndIsoText) {
  // ISO text with a blank or a "T" is accepted next to the regional form, as are a date alone or a
  // time alone. PM adds 12 hours, so 8 becomes 20.
  TFormatSettings de = FormatSettingsFromStrftime("%d.%m.%Y", "%H:%M:%S");
  TDateTime want{EncodeDate(2017, 11, 13).Value + EncodeTime(8, 5, 9, 0).Value};
  EXPECT_EQ(TryStrToDateTime("13.11.2017 08:05:09", de), want);
  EXPECT_EQ(TryStrToDateTime("2017-11-13 08:05:09", de), want);
  EXPECT_EQ(TryStrToDateTime("2017-11-13T08:05:09", de), want);
  EXPECT_EQ(TryStrToDateTime("13.11.2017", de), EncodeDate(2017, 11, 13));
  EXPECT_EQ(TryStrToDateTime("08:05", de), EncodeTime(8, 5, 0, 0));
  EXPECT_EQ(TryStrToDateTime("8:05:09 PM", de), EncodeTime(20, 5, 9, 0));
  auto ms = TryStrToDateTime("2017-11-13 08:05:09.123", de);
  ASSERT_TRUE(ms);
  EXPECT_EQ(DateTimeToTimeStamp(*ms).Time % 1000, 123);
  // Rejects empty text, non-dates, 31 February, hour 25 and a time given as an hour only.
  for (const char* bad : {"", "x", "31.02.2017", "13.11.2017 25:00", "13.11.2017 8"})
    EXPECT_FALSE(TryStrToDateTime(bad, de)) << bad;
}
