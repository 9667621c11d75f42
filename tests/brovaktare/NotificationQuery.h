// The approvers' notification query, line by line as the application stores it.
#pragma once

#include <string>

#include "core/DateTime.h"
#include "support/NotificationQuery.h"

namespace brovaktare_test {

using testsupport::NotificationQueryLines;

// The statement text, lines joined with CR LF.
inline std::string NotificationQuery() {
  std::string sql;
  for (const char* line : NotificationQueryLines)
    sql += std::string(sql.empty() ? "" : "\r\n") + line;
  return sql;
}

// yyyymmdd of today plus `days`, as the run binds MSLUT (0 days) and RFFDAG (the due days).
inline long long DayNumber(int days) {
  auto d = core::DecodeDate(core::TDateTime{core::Date().Value + days});
  return d.Year * 10000LL + d.Month * 100 + d.Day;
}

// The statement as it reaches the gateway when the values are written in as literals (company
// code as text, dates as numbers) and line breaks are flattened to blanks.
inline std::string NotificationStatement(const std::string& company, int dueDays) {
  std::string sql = NotificationQuery();
  auto replace = [&](const std::string& marker, const std::string& value) {
    for (size_t at = sql.find(marker); at != std::string::npos; at = sql.find(marker, at)) {
      sql.replace(at, marker.size(), value);
      at += value.size();
    }
  };
  replace(":RFTG", "'" + company + "'");
  replace(":RFFDAG", std::to_string(DayNumber(dueDays)));
  replace(":MSLUT", std::to_string(DayNumber(0)));
  replace("\r\n", " ");
  return sql;
}

}  // namespace brovaktare_test
