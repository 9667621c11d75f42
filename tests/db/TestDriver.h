// A driver for the database tests: counts its connections, keeps a pool by the common rules and
// writes each call into a log.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "db/csDB.h"

namespace dbtest {

// Each instance raises the shared counter when built and lowers it when destroyed, so the counter
// falls back to zero only after every TTestConnection has been destroyed.
class TTestConnection : public core::TcsConnection {
 public:
  explicit TTestConnection(std::atomic<int>& open) : open_(open) { ++open_; }
  ~TTestConnection() override { --open_; }
  // Set while a holder has it; lending it twice is a fault.
  std::atomic<bool> lent{false};

 private:
  std::atomic<int>& open_;
};

class TTestDriver : public db::TcsCustomSQLDriver {
 public:
  using db::TcsCustomSQLDriver::TcsCustomSQLDriver;
  // The pool is closed in the body because members are destroyed in reverse order: open is
  // declared after pool and goes first, and any TTestConnection destroyed after that would lower a
  // counter that no longer exists.
  ~TTestDriver() override { pool.CloseAll(); }

  void Disconnect() override {
    Log("Disconnect");
    active = false;
    pool.CloseAll();
  }
  void Connect() override {
    // The log entry comes before the failure check, so a refused connect still shows up in the
    // log, and active keeps its old value.
    Log("Connect " + Database()->Params().Values("Server"));
    if (failConnect) throw core::Exception("refused");
    active = true;
  }
  void ControlTransaction(db::TcsTransAction action) override {
    // The enum value indexes this table directly, so its entries must follow TcsTransAction's
    // first three values in order.
    static const char* names[] = {"tran start", "tran commit", "tran rollback"};
    Log(names[action]);
    if (failTransaction) throw core::Exception("tran failed");
    // Only a start sets the flag; commit and rollback clear it, and a thrown failure leaves it as
    // it was.
    inTransaction = action == db::taStart;
  }
  void Reserved() override {}
  bool InTransaction() override { return inTransaction; }
  void GetIndexFields(const std::string&, const std::string&, core::TStringList&) override {}
  void GetIndexNames(const std::string&, core::TStringList&) override {}
  void GetTableNames(const std::string&, const std::string&, core::TStringList&) override {}
  void GetDatabaseNames(core::TStringList&) override {}
  int32_t Execute(const std::string& sql, db::TParams* params,
                  db::TcsDriverDataSet* dataSet) override {
    // A data set without a connection gets its own before the statement is logged; the result is 1
    // whatever the statement.
    if (dataSet && !dataSet->Connection()) dataSet->AcquireOwnConnection();
    Log("Execute " + BuildStatementText(sql, params));
    Trace(sql);
    return 1;
  }
  bool FetchRow(db::TcsDriverDataSet*, db::TRecordBuffer) override { return false; }
  void ReleaseConnection(core::TcsConnection*& c) override {
    // The flag is cleared before the pool takes the connection back, so a later Take and Lend do
    // not count it as lent twice.
    if (c) static_cast<TTestConnection*>(c)->lent = false;
    pool.Release(c, PoolSize());
  }
  core::TcsConnection* AcquireConnection() override {
    // A pooled connection is always reused first, so failAcquire matters only when the pool is
    // empty.
    if (core::TcsConnection* c = pool.Take()) return Lend(c);
    if (failAcquire) {
      Disconnect();
      // With a handler the caller gets nullptr after Disconnect; without one the error is thrown.
      if (Database()->OnConnectError) {
        Database()->OnConnectError(this);
        return nullptr;
      }
      throw core::Exception("gateway unreachable");
    }
    return Lend(new TTestConnection(open));
  }
  void SetPoolSize(int32_t value) override {
    db::TcsCustomSQLDriver::SetPoolSize(value);
    // The base value is set first, then the pool is shrunk to it.
    pool.Trim(value);
  }

  void Log(const std::string& s) {
    if (log) log->push_back(s);
  }

  // Not owned; while null, Log records nothing.
  std::vector<std::string>* log = nullptr;
  db::TcsConnectionPool pool;
  std::atomic<int> open{0};
  std::atomic<int> doubleLent{0};
  bool active = false;
  bool inTransaction = false;
  bool failConnect = false;
  bool failAcquire = false;
  bool failTransaction = false;

 private:
  core::TcsConnection* Lend(core::TcsConnection* c) {
    // exchange sets the flag and returns its old value, so only a connection that was already lent
    // is counted.
    if (static_cast<TTestConnection*>(c)->lent.exchange(true)) ++doubleLent;
    return c;
  }
};

}  // namespace dbtest
