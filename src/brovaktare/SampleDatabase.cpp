// Creating and filling the sample ERP tables through ODBC, with bound values.
#include "brovaktare/SampleDatabase.h"

#include <cstdio>
#include <vector>

#include "brovaktare/Odbc.h"
#include "brovaktare/Parameters.h"

namespace brovaktare {

namespace {

// yyyymmdd of `today` plus `days`.
std::string Day(core::TDateTime today, int days) {
  // Day offsets are added straight to `Value`. The integer form keeps two digits for month and
  // day, so month 3 and day 5 end in ...0305.
  auto d = core::DecodeDate(core::TDateTime{today.Value + days});
  return std::to_string(d.Year * 10000 + d.Month * 100 + d.Day);
}

// Runs one prepared insert for each row of values.
class Inserter {
 public:
  // Prepared once; each Row then only rebinds and executes.
  Inserter(const Connection& db, const std::string& sql) : statement_(db) {
    statement_.Prepare(sql);
  }
  void Row(std::vector<std::string> values) {
    // Any cursor from the previous execution is closed before the statement runs again with new
    // values.
    statement_.CloseCursor();
    values_.Bind(statement_, std::move(values));
    statement_.Execute();
  }

 private:
  Statement statement_;
  ParameterSet values_;
};

// A one-off statement, freed when `s` goes out of scope.
void Exec(const Connection& db, const std::string& sql) {
  Statement s(db);
  s.ExecDirect(sql);
}

// All three tables are dropped before any is created, and IF EXISTS lets a first run on an empty
// source pass. The names are quoted because they contain a dot.
void CreateTables(const Connection& db) {
  for (const char* table : {"R.LEVSKU", "D.ALTI7", "R.LEVMOU"})
    Exec(db, std::string("DROP TABLE IF EXISTS \"") + table + "\"");
  // RFDAT: posting date, RSDAT: signing date (0 while open); RFFDAG: due date; all yyyymmdd.
  Exec(db,
       "CREATE TABLE \"R.LEVSKU\" (RFTG SMALLINT NOT NULL, RLOPNR INTEGER NOT NULL, "
       "RLEVNR INTEGER NOT NULL, RFAKNR VARCHAR(20) NOT NULL, RSIGNA VARCHAR(10) NOT NULL, "
       "RFDAT INTEGER NOT NULL, RSDAT INTEGER NOT NULL, RFFDAG INTEGER NOT NULL, "
       "RBELOP DECIMAL(12,2) NOT NULL, PRIMARY KEY (RFTG, RLOPNR))");
  Exec(db,
       "CREATE TABLE \"D.ALTI7\" (RLOPNR INTEGER NOT NULL PRIMARY KEY, "
       "RMOTAG VARCHAR(10) NOT NULL, RTEXT VARCHAR(40) NOT NULL)");
  // MANVAN: mail user name, MDOMAN: mail domain, MSLUT: last day (0: no end), MMOT: deputy.
  Exec(db,
       "CREATE TABLE \"R.LEVMOU\" (MFTG SMALLINT NOT NULL, MUSER VARCHAR(10) NOT NULL, "
       "MMOT VARCHAR(10) NOT NULL, MANVAN VARCHAR(40) NOT NULL, MDOMAN VARCHAR(60) NOT NULL, "
       "MSLUT INTEGER NOT NULL, PRIMARY KEY (MFTG, MUSER))");
  Exec(db, "CREATE INDEX LEVSKU_SIGNA ON \"R.LEVSKU\" (RFTG, RSIGNA)");
}

// The running number n fills the other columns. The first row is company 2, ANNA, RLOPNR 1, RLEVNR
// 1001, "F-1", RFDAT "0", RSDAT "0", due T-3, and RBELOP "100.50".
void FillHandful(const Connection& db, core::TDateTime t) {
  Inserter invoice(db,
                   "INSERT INTO \"R.LEVSKU\" (RFTG, RLOPNR, RLEVNR, RFAKNR, RSIGNA, RFDAT, RSDAT, "
                   "RFFDAG, RBELOP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  struct Invoice {
    const char* company;
    const char* signa;
    // Because 0 means "not yet", a posted or signed offset of 0 cannot be stored. A due offset of
    // 0 is today (ERIK's invoice).
    int posted, signed_, due;  // days from today; posted/signed 0 = not yet
  };
  const Invoice invoices[] = {
      {"2", "ANNA", 0, 0, -3},    {"2", "ANNA", 0, 0, 2},   {"2", "ANNA", 0, 0, 10},
      {"2", "ANNA", -1, 0, -5},   {"2", "ANNA", 0, -2, -5}, {"2", "CECILIA", 0, 0, 20},
      {"2", "CECILIA", 0, 0, 40}, {"2", "DAVID", 0, 0, -5}, {"2", "ERIK", 0, 0, 0},
      {"2", "-", 0, 0, -1},       {"1", "ANNA", 0, 0, -1},
  };
  int n = 0;
  for (const auto& i : invoices) {
    ++n;
    // A signature of "-" stands in for an empty text until the update below, since an empty value
    // would bind null.
    invoice.Row({i.company, std::to_string(n), std::to_string(1000 + n), "F-" + std::to_string(n),
                 i.signa, i.posted ? Day(t, i.posted) : "0", i.signed_ ? Day(t, i.signed_) : "0",
                 Day(t, i.due), std::to_string(100 * n) + ".50"});
  }
  // An empty value binds null, so the empty texts are put in by literal updates.
  Exec(db, "UPDATE \"R.LEVSKU\" SET RSIGNA = '' WHERE RSIGNA = '-'");

  Inserter internal(db, "INSERT INTO \"D.ALTI7\" (RLOPNR, RMOTAG, RTEXT) VALUES (?, ?, ?)");
  internal.Row({"1", "ANNA", "Internfaktura kontorsmaterial"});
  internal.Row({"2", "BERTIL", "Internfaktura resor"});
  internal.Row({"3", "BERTIL", "Internfaktura IT"});

  Inserter user(db,
                "INSERT INTO \"R.LEVMOU\" (MFTG, MUSER, MMOT, MANVAN, MDOMAN, MSLUT) "
                "VALUES (?, ?, ?, ?, ?, ?)");
  user.Row({"2", "ANNA", "BERTIL", "anna", "example.test", "0"});
  user.Row({"2", "BERTIL", "ANNA", "bertil", "example.test", "0"});
  // The blanks around " cecilia " are bound and stored as they are.
  user.Row({"2", "CECILIA", "ANNA", " cecilia ", "example.test", Day(t, 30)});
  user.Row({"2", "DAVID", "ANNA", "david", "example.test", Day(t, -1)});
  user.Row({"2", "ERIK", "ANNA", "-", "example.test", "0"});
  user.Row({"1", "ANNA", "ANNA", "anna.other", "example.test", "0"});
  Exec(db, "UPDATE \"R.LEVMOU\" SET MANVAN = '' WHERE MANVAN = '-'");
}

// Approver a (from 1) is named U000001 and so on, and is its own deputy, with mail user "u" plus
// the digits. Its three invoices are 3a-2..3a with RLEVNR a. Approvers 3, 6, … also get one
// internal invoice numbered 1, 2, …, so 7 approvers make 21 invoices and 2 internal ones.
void FillGenerated(const Connection& db, int approvers, core::TDateTime t) {
  Inserter invoice(db,
                   "INSERT INTO \"R.LEVSKU\" (RFTG, RLOPNR, RLEVNR, RFAKNR, RSIGNA, RFDAT, RSDAT, "
                   "RFFDAG, RBELOP) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
  Inserter internal(db, "INSERT INTO \"D.ALTI7\" (RLOPNR, RMOTAG, RTEXT) VALUES (?, ?, ?)");
  Inserter user(db,
                "INSERT INTO \"R.LEVMOU\" (MFTG, MUSER, MMOT, MANVAN, MDOMAN, MSLUT) "
                "VALUES (?, ?, ?, ?, ?, ?)");
  // The three due days are computed once and shared by every approver.
  const std::string due[] = {Day(t, -1), Day(t, 3), Day(t, 30)};
  int invoiceNumber = 0, internalNumber = 0;
  for (int a = 1; a <= approvers; ++a) {
    char name[16];
    // 16 bytes hold "U" plus any int in at least six digits.
    std::snprintf(name, sizeof name, "U%06d", a);
    std::string lower = "u" + std::string(name + 1);
    user.Row({"2", name, name, lower, "example.test", "0"});
    for (const auto& d : due) {
      ++invoiceNumber;
      invoice.Row({"2", std::to_string(invoiceNumber), std::to_string(a),
                   "G-" + std::to_string(invoiceNumber), name, "0", "0", d, "99.95"});
    }
    if (a % 3 == 0) internal.Row({std::to_string(++internalNumber), name, "Internfaktura"});
  }
}

}  // namespace

// Timeout 10000 is ten seconds.
std::string SqliteConnectionString(const std::filesystem::path& file) {
  // The SQLite driver takes DATABASE unbraced, so a ";" cannot be carried in the path.
  std::string path = file.string();
  // A path holding ";" is refused with an exception rather than built into the string.
  if (path.find(';') != std::string::npos)
    throw core::Exception("A SQLite file name cannot contain \";\": " + path);
  // Timeout: how long a session waits for another session's lock, in milliseconds.
  return std::string("DRIVER={") + BROVAKTARE_SQLITE_DRIVER + "};DATABASE=" + path +
         ";Timeout=10000";
}

void CreateSampleDatabase(const std::string& connectionString, int approvers,
                          core::TDateTime today) {
  Environment env;
  Connection db(env, connectionString);
  // The tables are created before auto-commit is turned off, so a failed fill rolls back only the
  // rows and leaves the new tables empty.
  CreateTables(db);
  db.SetAutoCommit(false);
  try {
    if (approvers > 0) {
      FillGenerated(db, approvers, today);
    } else {
      FillHandful(db, today);
    }
    db.EndTransaction(true);
  } catch (...) {
    // On a failed fill, the rows are rolled back and the exception is rethrown, so auto-commit is
    // switched back on only after a commit.
    db.EndTransaction(false);
    throw;
  }
  db.SetAutoCommit(true);
}

}  // namespace brovaktare
