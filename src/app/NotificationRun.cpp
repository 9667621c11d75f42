// The notification run over the approvers' query.
#include "app/NotificationRun.h"

#include <cmath>

#include "core/Exceptions.h"
#include "core/Text.h"
#include "dataset/csTables.h"

namespace attestbud {

// Each part keeps its own digits: month 3 and day 5 contribute 305, so the numbers compare in date
// order.
int DateToYyyymmdd(core::TDateTime date) {
  core::DateParts d = core::DecodeDate(date);
  return d.Year * 10000 + d.Month * 100 + d.Day;
}

// count includes only rows whose send returned without raising.
bool RunNotifications(dataset::TcsQuery& query, const NotificationRunContext& context) {
  int count = 0;
  try {
    query.ParamByName("RFTG").SetAsString(context.CompanyCode);
    query.ParamByName("MSLUT").SetAsInteger(DateToYyyymmdd(context.Now()));
    // A second reading of the clock: past midnight the limit counts from the later day.
    int days = core::StrToInt(context.Dagar);
    // floor drops the time of day, so Dagar "7" gives midnight seven days on. An error here, such
    // as a Dagar that cannot be read, goes to the catch below.
    core::TDateTime limit{std::floor(context.Now().Value) + days};
    query.ParamByName("RFFDAG").SetAsInteger(DateToYyyymmdd(limit));
    query.Open();
  } catch (const std::exception& e) {
    context.WriteLog(e.what());
    return false;
  }

  if (context.Logga)
    context.WriteLog("Antal meddelanden att skicka: " + std::to_string(query.RecordCount()));

  // Each row has its own try, so a bad row is logged and skipped. Next stays outside the try, so a
  // failing row still advances and an error from Next reaches the caller.
  while (!query.Eof()) {
    try {
      int interna = query.FieldByName("interna")->Value().AsInteger();
      std::string epost = query.FieldByName("epost")->Value().AsString();
      int akuta = query.FieldByName("akuta")->Value().AsInteger();
      int tot = query.FieldByName("tot")->Value().AsInteger();
      context.SendNotification(epost, tot, akuta, interna);
      ++count;
    } catch (const std::exception& e) {
      context.WriteLog(e.what());
    }
    query.Next();
  }

  // The summary line is written whether or not Logga is set.
  context.WriteLog("Skickade " + std::to_string(count) + " meddelanden.");
  return true;
}

}  // namespace attestbud
