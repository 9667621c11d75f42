// The notification run: binds the company code and the two dates, opens the approvers' query,
// sends one notification per row and logs the count and the summary.
#pragma once

#include <functional>
#include <string>

#include "core/DateTime.h"

namespace dataset {
class TcsQuery;
}

namespace attestbud {

// What the run reads from the window and calls outside itself.
struct NotificationRunContext {
  std::string CompanyCode;  // the first command-line argument, bound as text to RFTG
  std::string Dagar;        // days ahead for urgent invoices, read as a decimal integer
  bool Logga = false;       // log the count line
  // Sends one notification (address, total, urgent, internal); delivery errors are its own.
  std::function<void(const std::string&, int, int, int)> SendNotification;
  // Appends one line to the activity log; its errors reach the caller of Run.
  std::function<void(const std::string&)> WriteLog;
  // The local date and time; read once for MSLUT and once more for RFFDAG.
  std::function<core::TDateTime()> Now = [] { return core::Now(); };
};

// A date as the number yyyymmdd.
int DateToYyyymmdd(core::TDateTime date);

// Runs the notification run on `query`. Returns true when the summary line was written, false
// when setting the parameters or opening the query failed (its message is then the only line).
// Errors while moving to the next row, and errors of the log raised from a row's error handling,
// are not handled here: they reach the caller.
bool RunNotifications(dataset::TcsQuery& query, const NotificationRunContext& context);

}  // namespace attestbud
