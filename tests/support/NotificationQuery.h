// The approvers' notification query, line by line exactly as the settings window stores it:
// one copy for every test that checks what the window holds or what reaches the gateway.
#pragma once

#include <string>

#include "core/StringList.h"

namespace testsupport {

// Lines 2, 3 and 6 end with a blank; line 12 is empty.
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

// The lines as a string list.
inline core::TStringList NotificationQueryList() {
  core::TStringList lines;
  for (const char* line : NotificationQueryLines) lines.Add(line);
  return lines;
}

}  // namespace testsupport
