// The sample ERP database behind the notification query: suppliers' invoices, internal invoices
// and the approvers, with dates relative to a given day so that a demo always has due invoices.
#pragma once

#include <filesystem>
#include <string>

#include "core/DateTime.h"

namespace brovaktare {

// The connection string of a SQLite file through the SQLite ODBC driver (created when missing).
std::string SqliteConnectionString(const std::filesystem::path& file);

// (Re)creates the tables "R.LEVSKU", "D.ALTI7" and "R.LEVMOU" on the data source and fills them.
//
// With `approvers` 0: the handful below, in company 2 (run with company code 002), dates counted
// from `today` (T). With the due-day setting N = 5 the notification query yields three rows:
//   ANNA     anna@example.test     TOT 4 AKUTA 2 INTERNA 1  (invoices due T-3, T+2 and T+10, one
//            internal; a posted and a signed invoice do not count)
//   BERTIL   bertil@example.test   TOT 2 AKUTA 0 INTERNA 2  (only internal invoices)
//   CECILIA  cecilia@example.test  TOT 2 AKUTA 0 INTERNA 0  (all due later: T+20, T+40; her
//            address is stored with blanks around it, which the query trims; she ends at T+30)
// and none for DAVID (ended by MSLUT at T-1), ERIK (no MANVAN), the invoice without approver,
// or company 1's approver.
//
// With `approvers` > 0: that many generated approvers U000001... in company 2 instead, each
// with three invoices (due T-1, T+3, T+30, so TOT 3 AKUTA 2 with N = 5) and every third with one
// internal invoice too; for benchmarks.
void CreateSampleDatabase(const std::string& connectionString, int approvers,
                          core::TDateTime today);

}  // namespace brovaktare
