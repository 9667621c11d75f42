// The approvers' notification query, line by line as the application stores it.
#pragma once

#include <string>

#include "core/DateTime.h"

namespace brovaktare_test {

// Lines 2, 3 and 6 end with a blank; line 12 is empty. Lines are joined with CR LF.
inline const char* const NotificationQueryLines[] = {
    "with TMP1 as",
    "(select RFTG,RSIGNA,Count(*) \"TOT\",0 \"AKUTA\", 0 \"INTERNA\" from \"R.LEVSKU\" ",
    "where RFTG=:RFTG and RFDAT=0 and RSDAT=0 and RSIGNA>'' ",
    "group by RFTG,RSIGNA",
    "union",
    "select RFTG,RSIGNA,0 \"TOT\",Count(*) \"AKUTA\", 0 \"INTERNA\" from \"R.LEVSKU\" ",
    "where RFTG=:RFTG and RFDAT=0 and RSDAT=0 and RSIGNA>'' and RFFDAG<:RFFDAG",
    "group by RFTG,RSIGNA",
    "union",
    "select :RFTG \"RFTG\",RMOTAG \"RSIGNA\",count(*) \"TOT\", 0 \"AKUTA\", count(*) \"INTERNA\" "
    "from \"D.ALTI7\"",
    "group by RMOTAG)",
    "",
    "select RSIGNA,MMOT,Trim(MANVAN) || '@' || MDOMAN \"EPOST\",SUM(TOT) \"TOT\",SUM(AKUTA) "
    "\"AKUTA\", SUM(INTERNA) \"INTERNA\" from TMP1",
    "join \"R.LEVMOU\" on RFTG=MFTG and RSIGNA=MUSER",
    "where MANVAN>'' and (MSLUT=0 or MSLUT>:MSLUT)",
    "group by RSIGNA,MMOT,MANVAN,MDOMAN",
};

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
