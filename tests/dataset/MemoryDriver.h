// A driver over rows held in memory, for tests of the cache and the field values that need no
// gateway: it honours the driver contract (lent connections, field definitions, store routines)
// and records what it was asked to do.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/Variant.h"
#include "db/csDB.h"

namespace testdataset {

struct Column {
  std::string Name;
  core::TFieldType Type;
  int Size = 0;
  bool ReadOnly = false;
};

class MemoryConnection : public core::TcsConnection {
 public:
  size_t Row = 0;  // the next row to deliver
};

class MemoryDriver : public db::TcsCustomSQLDriver {
 public:
  using db::TcsCustomSQLDriver::TcsCustomSQLDriver;

  std::vector<Column> Columns;
  std::vector<std::vector<core::Variant>> Rows;
  // What the driver saw: the statement text with the values written in, per Execute.
  std::vector<std::string> Statements;
  int Prepares = 0, Unprepares = 0, CloseCursors = 0, Acquired = 0, Closed = 0, Parked = 0;
  std::vector<MemoryConnection*> Pool;
  // Called before each Execute, so that a test can change the rows the next run returns.
  std::function<void(const std::string& statement)> OnExecute;
  // FetchRow fails with this message when it reaches this row (counted from 0); -1: never.
  int FailAtRow = -1;

  ~MemoryDriver() override { Disconnect(); }

  void Disconnect() override {
    for (auto* c : Pool) delete c;
    Closed += static_cast<int>(Pool.size());
    Pool.clear();
  }
  void Connect() override {}
  void ControlTransaction(db::TcsTransAction) override {}
  void Reserved() override {}
  bool InTransaction() override { return false; }
  void GetIndexFields(const std::string&, const std::string&, core::TStringList&) override {}
  void GetIndexNames(const std::string&, core::TStringList&) override {}
  void GetTableNames(const std::string&, const std::string&, core::TStringList&) override {}
  void GetDatabaseNames(core::TStringList&) override {}

  int32_t Execute(const std::string& sql, db::TParams* params, db::TcsDriverDataSet* ds) override {
    std::string text = BuildStatementText(sql, params);
    Statements.push_back(text);
    if (OnExecute) OnExecute(text);
    if (!ds) return 1;
    if (!ds->Connection()) ds->AcquireOwnConnection();
    static_cast<MemoryConnection*>(ds->Connection())->Row = 0;
    return -1;
  }
  bool DefineFields(db::TcsDriverDataSet* ds) override {
    for (size_t i = 0; i < Columns.size(); ++i)
      ds->AddFieldDefinition(Columns[i].Name, Columns[i].Type, 0, Columns[i].ReadOnly, int(i),
                             false, Columns[i].Size);
    return !Columns.empty();
  }
  bool FetchRow(db::TcsDriverDataSet* ds, db::TRecordBuffer buffer) override {
    auto* c = static_cast<MemoryConnection*>(ds->Connection());
    if (c->Row >= Rows.size()) return false;
    if (int(c->Row) == FailAtRow) throw core::Exception("connection lost");
    const auto& row = Rows[c->Row++];
    for (int i = 0; i < ds->FieldCount(); ++i) {
      db::TcsDriverField* f = ds->Fields(i);
      int n = f->FieldNo();
      if (n < 1 || n > int(row.size())) continue;
      Store(ds, f, n, buffer, row[n - 1]);
    }
    return true;
  }
  void ReleaseConnection(core::TcsConnection*& c) override {
    if (!c) return;
    if (int(Pool.size()) < PoolSize()) {
      Pool.push_back(static_cast<MemoryConnection*>(c));
      ++Parked;
    } else {
      delete c;
      ++Closed;
    }
    c = nullptr;
  }
  void CloseCursor(core::TcsConnection*) override { ++CloseCursors; }
  core::TcsConnection* AcquireConnection() override {
    ++Acquired;
    if (!Pool.empty()) {
      auto* c = Pool.back();
      Pool.pop_back();
      return c;
    }
    return new MemoryConnection;
  }
  void Prepare(const std::string&, db::TcsDriverDataSet* ds) override {
    ++Prepares;
    if (!ds->Connection()) ds->AcquireOwnConnection();
  }
  void Unprepare(db::TcsDriverDataSet*) override { ++Unprepares; }

 private:
  template <typename T>
  void Put(db::TcsDriverDataSet* ds, int n, db::TRecordBuffer b, T v) {
    StoreFieldValue(ds, n, b, sizeof v, &v);
  }
  void Store(db::TcsDriverDataSet* ds, db::TcsDriverField* f, int n, db::TRecordBuffer b,
             const core::Variant& v) {
    using namespace core;
    if (v.IsNull()) {
      // Value bytes first, then the null mark: a null field must read null whatever they hold.
      const char junk[8] = {'J', 'U', 'N', 'K', 1, 2, 3, 4};
      StoreFieldValue(ds, n, b, sizeof junk, junk);
      return StoreNullValue(ds, n, b);
    }
    switch (f->DataType()) {
      case ftString: {
        std::string s = v.AsString();
        return StoreFieldValue(ds, n, b, int(s.size()), s.data());
      }
      case ftSmallint:
        return Put(ds, n, b, int16_t(v.AsInteger()));
      case ftInteger:
        return Put(ds, n, b, int32_t(v.AsInteger()));
      case ftLargeint:
        return Put(ds, n, b, int64_t(v.AsLargeInt()));
      case ftBoolean:
        return Put(ds, n, b, int16_t(v.AsBoolean() ? 1 : 0));
      case ftFloat:
      case ftCurrency:
        return Put(ds, n, b, v.AsFloat());
      case ftDate: {
        int32_t d[2] = {DateTimeToTimeStamp(v.AsDateTime()).Date, 0};
        return StoreFieldValue(ds, n, b, 8, d);
      }
      case ftDateTime:
        return Put(ds, n, b, TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime())));
      case ftBlob:
      case ftMemo: {
        std::string s = v.AsString();
        return StoreBlobValue(ds, f, b, int(s.size()), s.data());
      }
      default:
        return;
    }
  }
};

}  // namespace testdataset
