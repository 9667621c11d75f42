// The client stack (TcsDatabase with its socket driver, TcsQuery) on a running brovaktare.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "NotificationQuery.h"
#include "dataset/csTables.h"
#include "gateway/csDatabase.h"

namespace brovaktare_test {

// A database registered under a name of its own and a query on it, as the settings window
// sets them up: gateway host and data source in the connection parameters, no login prompt.
class Client {
 public:
  Client(unsigned short port, const std::string& dataSource) {
    static std::atomic<int> counter{0};
    name_ = "brovaktareDb" + std::to_string(++counter);
    database.SetLoginPrompt(false);
    database.SetRemoteGateway("127.0.0.1");
    if (!dataSource.empty()) database.SetRemoteDatasource(dataSource);
    Driver().SetPort(port);
    database.SetName(name_);
    query = NewQuery();
  }
  ~Client() { query.reset(); }

  gateway::TcsSocketDriver& Driver() {
    return *static_cast<gateway::TcsSocketDriver*>(database.Driver());
  }
  std::unique_ptr<dataset::TcsQuery> NewQuery() {
    auto q = std::make_unique<dataset::TcsQuery>();
    q->SetDataBaseName(name_);
    return q;
  }
  // A statement without rows, through the database (execsql2 on the driver's connection).
  int Exec(const std::string& sql) { return database.Execute(sql, nullptr, nullptr); }
  // The rows of a statement, every value as text ("<null>" for null).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    auto q = NewQuery();
    q->SetSQL({sql});
    q->Open();
    std::vector<std::vector<std::string>> rows;
    for (; !q->Eof(); q->Next()) {
      std::vector<std::string> row;
      for (int i = 0; i < q->Fields().Count(); ++i) {
        auto* f = q->Fields()[i];
        row.push_back(f->IsNull() ? "<null>" : f->AsString());
      }
      rows.push_back(row);
    }
    return rows;
  }

  gateway::TcsDatabase database;
  std::unique_ptr<dataset::TcsQuery> query;

 private:
  std::string name_;
};

// The notification run's reading of the approvers' query: "epost tot/akuta/interna" per row.
inline std::vector<std::string> RunNotificationQuery(dataset::TcsQuery& q,
                                                     const std::string& company, int dueDays) {
  core::TStringList sql;
  for (const char* line : NotificationQueryLines) sql.Add(line);
  q.SetSQL(sql);
  q.SetExecuteOptions({dataset::eoCacheAll});
  q.ParamByName("RFTG").SetAsString(company);
  q.ParamByName("MSLUT").SetAsInteger(static_cast<int32_t>(DayNumber(0)));
  q.ParamByName("RFFDAG").SetAsInteger(static_cast<int32_t>(DayNumber(dueDays)));
  q.Open();
  std::vector<std::string> seen;
  for (; !q.Eof(); q.Next()) {
    int interna = q.FieldByName("interna")->AsInteger();
    std::string epost = q.FieldByName("epost")->AsString();
    int akuta = q.FieldByName("akuta")->AsInteger();
    int tot = q.FieldByName("tot")->AsInteger();
    seen.push_back(epost + " " + std::to_string(tot) + "/" + std::to_string(akuta) + "/" +
                   std::to_string(interna));
  }
  q.Close();
  return seen;
}

}  // namespace brovaktare_test
