// TcsSocketDriver: the driver contract over gateway connections, with the pool and the trace line.
#include <algorithm>
#include <limits>

#include "core/Clock.h"
#include "core/Exceptions.h"
#include "core/Text.h"
#include "db/csConst.h"
#include "gateway/csDatabase.h"

namespace gateway {

namespace {

TODBCClient* Client(core::TcsConnection* c) {
  // The downcast holds only because every connection this driver hands out is a TODBCClient
  // created in AcquireConnection.
  return static_cast<TODBCClient*>(c);
}

// Seconds to the client's milliseconds, kept inside its 32-bit range.
int32_t Milliseconds(int32_t seconds) {
  // The 64-bit product cannot overflow. For example, 3,000,000 s gives 3,000,000,000 ms, which is
  // clamped to 2,147,483,647, and negative seconds give 0.
  int64_t ms = int64_t(seconds) * 1000;
  return static_cast<int32_t>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int32_t>::max()));
}

// The dataset's connection, acquired through its database when it holds none.
TODBCClient& DataSetClient(db::TcsDriverDataSet& dataSet) {
  // A dataset without a connection gets one through its own acquisition call before the client is
  // used.
  if (!dataSet.Connection()) dataSet.AcquireOwnConnection();
  return *Client(dataSet.Connection());
}

// The row decoder's view of the dataset: its fields, and store calls forwarded to the driver.
class TDataSetStore : public TRecordStore {
 public:
  TDataSetStore(db::TcsCustomSQLDriver& driver, db::TcsDriverDataSet& dataSet,
                db::TRecordBuffer buffer)
      : driver_(driver), dataSet_(dataSet), buffer_(buffer) {}

  TRecordLayout Layout() const {
    // The layout is built from the dataset's current field list each time it is called.
    TRecordLayout layout;
    layout.TrimAllStrings = dataSet_.QueryOptions().Contains(db::TrimAllStrings);
    layout.Fields.reserve(dataSet_.FieldCount());
    for (int i = 0; i < dataSet_.FieldCount(); ++i) {
      const db::TcsDriverField* f = dataSet_.Fields(i);
      layout.Fields.push_back({f->FieldNo(), f->DataType(), f->Size(), Kind(f->FieldKind())});
    }
    return layout;
  }

  void StoreFieldValue(int fieldNo, const void* data, int length) override {
    driver_.StoreFieldValue(&dataSet_, fieldNo, buffer_, length, data);
  }
  void StoreBlobValue(int fieldNo, const core::Bytes& value) override {
    // Blob values reach only the data field with this number. Calculated fields, lookup fields and
    // unknown numbers are dropped without an error.
    if (db::TcsDriverField* field = DataField(fieldNo))
      driver_.StoreBlobValue(&dataSet_, field, buffer_, static_cast<int>(value.size()),
                             value.data());
  }
  void StoreNullValue(int fieldNo) override { driver_.StoreNullValue(&dataSet_, fieldNo, buffer_); }

 private:
  // Any kind other than calculated or lookup is treated as a data field.
  static TFieldKind Kind(db::TFieldKind k) {
    switch (k) {
      case db::TFieldKind::fkCalculated:
        return TFieldKind::fkCalculated;
      case db::TFieldKind::fkLookup:
        return TFieldKind::fkLookup;
      default:
        return TFieldKind::fkData;
    }
  }
  db::TcsDriverField* DataField(int fieldNo) const {
    for (int i = 0; i < dataSet_.FieldCount(); ++i) {
      db::TcsDriverField* f = dataSet_.Fields(i);
      if (f->FieldKind() == db::TFieldKind::fkData && f->FieldNo() == fieldNo) return f;
    }
    return nullptr;
  }

  db::TcsCustomSQLDriver& driver_;
  db::TcsDriverDataSet& dataSet_;
  db::TRecordBuffer buffer_;
};

}  // namespace

TcsSocketDriver::TcsSocketDriver(core::TComponent* owner) : db::TcsCustomSQLDriver(owner) {}

TcsSocketDriver::~TcsSocketDriver() {
  // SetDestroying makes CloseCursor skip its gateway request while connections are being torn
  // down.
  SetDestroying();
  // Disconnect sets current_ to null after handing it to the pool, so in that case the delete
  // below does nothing.
  if (active_) Disconnect();
  delete current_;
}

void TcsSocketDriver::AssignFieldOrigins(db::TcsDriverDataSet* DataSet) {
  if (!DataSet || !DataSet->Connection()) return;
  const TODBCFieldList& defs = Client(DataSet->Connection())->FieldDefs();
  for (int i = 0; i < DataSet->FieldCount(); ++i) {
    db::TcsDriverField* field = DataSet->Fields(i);
    if (field->FieldKind() != db::TFieldKind::fkData) continue;
    // FieldNo is 1-based and the definitions are 0-based, so field 3 takes defs[2]. Numbers
    // outside the list keep their origin.
    size_t k = static_cast<size_t>(field->FieldNo() - 1);
    if (field->FieldNo() >= 1 && k < defs.size()) field->SetOrigin(defs[k].Field.Origin);
  }
}

void TcsSocketDriver::SetPoolSize(int32_t Value) {
  db::TcsCustomSQLDriver::SetPoolSize(Value);
  // The base class records the new size first, then the pool is trimmed to it.
  pool_.Trim(Value);
}

void TcsSocketDriver::Disconnect() {
  // Marking the driver inactive first makes the next AcquireConnection call Connect and read
  // Params again. The current connection goes to the pool like any other before every pooled
  // connection is closed.
  active_ = false;
  core::TcsConnection* current = current_;
  current_ = nullptr;
  pool_.Release(current, poolSize_);
  pool_.CloseAll();
}

void TcsSocketDriver::Connect() {
  if (active_) return;
  core::TStringList params;
  // Without a database the list stays empty, so the data source, host, user and password are all
  // empty.
  if (database_) params = database_->Params();
  dataSourceName_ = params.Values("DBQ");
  gatewayHost_ = params.Values("Server");
  userName_ = params.Values("UID");
  password_ = params.Values("PWD");
  active_ = true;
  // A read-only database skips the early open. The first Current or AcquireConnection call opens
  // the connection instead.
  if (database_ && database_->ReadOnly()) return;
  // Opening the current connection at once proves the address and the login.
  if (!current_) current_ = Client(AcquireConnection());
  // When a pool exists, the proven connection is parked for the next acquisition instead of
  // staying current.
  if (poolSize_ > 0) {
    core::TcsConnection* c = current_;
    current_ = nullptr;
    ReleaseConnection(c);
  }
}

core::TcsConnection* TcsSocketDriver::AcquireConnection() {
  if (!active_) Connect();
  // A pooled connection is reused before a new one is dialled.
  core::TcsConnection* c = pool_.Take();
  if (!c) {
    std::unique_ptr<TODBCClient> client;
    try {
      client = TODBCClient::Create(gatewayHost_, Milliseconds(timeout_), uint16_t(port_));
      client->OpenDatabase(dataSourceName_, userName_, password_);
    } catch (...) {
      client.reset();
      // The partly built client is destroyed first. Disconnect then resets active_ and closes the
      // pool, so the next attempt starts from Params.
      Disconnect();
      if (database_ && database_->OnConnectError) {
        // With a handler set, the error goes to it and null is returned. Current turns that null
        // into SNoConnection.
        database_->OnConnectError(this);
        return nullptr;
      }
      throw;
    }
    c = client.release();
  }
  // The fetch size is applied on every hand-out, pooled connections included, so a changed
  // fetchSize_ reaches reused ones.
  Client(c)->SetFetchSize(fetchSize_);
  return c;
}

void TcsSocketDriver::ReleaseConnection(core::TcsConnection*& Connection) {
  // The connection is passed to the pool with the same poolSize_ limit that Disconnect uses.
  pool_.Release(Connection, poolSize_);
}

TODBCClient& TcsSocketDriver::Current() {
  if (!current_) current_ = Client(AcquireConnection());
  if (!current_) throw core::EDatabaseError(db::SNoConnection);
  return *current_;
}

std::unique_ptr<TODBCClient> TcsSocketDriver::OpenPlain(const std::string& host, int32_t timeout,
                                                        int32_t port) const {
  return TODBCClient::Create(host, Milliseconds(timeout), uint16_t(port));
}

void TcsSocketDriver::ControlTransaction(db::TcsTransAction Action) {
  if (Action == db::taStart) {
    // The flag is set only after the gateway accepted the start. If the start throws, the flag
    // stays false.
    Current().StartTransaction();
    transactionActive_ = true;
    return;
  }
  // A commit or rollback without a started transaction raises before any request is sent.
  if (!transactionActive_) throw core::EODBCError(db::SNoTransaction);
  if (Action == db::taCommit)
    Current().Commit();
  else
    Current().Rollback();
  // This line runs only when the commit or rollback returned. If either throws, the flag stays
  // true.
  transactionActive_ = false;
}

void TcsSocketDriver::GetDefaultIndexFields(const std::string& TableName, core::TStringList& List) {
  Current().SysRequest(srDefaultIndexFields, TableName, List);
}

void TcsSocketDriver::GetIndexFields(const std::string& TableName, const std::string& IndexName,
                                     core::TStringList& List) {
  // Table and index are sent as one argument, "table;index".
  Current().SysRequest(srIndexFields, TableName + ";" + IndexName, List);
}

void TcsSocketDriver::GetIndexNames(const std::string& TableName, core::TStringList& List) {
  Current().SysRequest(srIndexNames, TableName, List);
}

void TcsSocketDriver::GetTableNames(const std::string& DatabaseName, const std::string& Filter,
                                    core::TStringList& List) {
  // A blank or all-space name falls back to the connected DBQ. For example, "" with filter "A%"
  // sends "<DBQ> A%".
  std::string argument = core::Trim(DatabaseName).empty() ? dataSourceName_ : DatabaseName;
  Current().SysRequest(srTableNames, argument + " " + Filter, List);
}

void TcsSocketDriver::GetDatabaseNames(core::TStringList& List) {
  Current().SysRequest(srDatabaseNames, "", List);
}

void TcsSocketDriver::GetDataSourceNames(core::TStringList& List, const std::string& Host,
                                         int32_t Timeout, int32_t Port) {
  // An existing current connection is reused. Otherwise a temporary plain connection to Host is
  // opened and destroyed once the statement ends.
  if (current_) {
    current_->SysRequest(srDataSourceNames, "", List);
    return;
  }
  OpenPlain(Host, Timeout, Port)->SysRequest(srDataSourceNames, "", List);
}

bool TcsSocketDriver::GetCustomData(core::TStringList* List) {
  if (!List) return false;
  try {
    // This is the same pattern with the driver's own host, time-out and port. Any failure turns
    // into false.
    if (current_)
      current_->SysRequest(srCustomData, "", *List);
    else
      OpenPlain(gatewayHost_, timeout_, port_)->SysRequest(srCustomData, "", *List);
  } catch (...) {
    return false;
  }
  return true;
}

int32_t TcsSocketDriver::Execute(const std::string& SQL, db::TParams* Params,
                                 db::TcsDriverDataSet* DataSet) {
  // The monotonic clock counts in milliseconds already; no timer resolution to raise here.
  const uint64_t start = core::GetTickCount();
  // A parameter list with zero entries counts as none, so the SQL is sent unchanged.
  const bool withParams = Params && Params->Count() > 0;
  try {
    int32_t rows;
    if (DataSet) {
      TODBCClient& c = DataSetClient(*DataSet);
      if (DataSet->Prepared()) {
        // Only the values go; the gateway runs the statement that "prep " registered.
        core::TStringList values;
        // Values are sent in parameter order as strings. Their count is not checked against the
        // prepared markers here.
        for (int i = 0; Params && i < Params->Count(); ++i) values.Add((*Params)[i].AsString());
        c.ExecPrepared(&values);
      } else {
        // Otherwise BuildStatementText puts the values into the statement, and the complete text
        // is sent.
        c.Query(withParams ? BuildStatementText(SQL, Params) : SQL);
      }
      rows = c.RowsAffected();
    } else {
      // The text first: a value that does not convert needs no connection.
      std::string text = withParams ? BuildStatementText(SQL, Params) : SQL;
      TODBCClient& c = Current();
      c.ExecSQL(text);
      rows = c.RowsAffected();
    }
    // Timing is traced on both success and failure, so slow failing statements show up too.
    TraceElapsed(start, SQL);
    return rows;
  } catch (...) {
    TraceElapsed(start, SQL);
    throw;
  }
}

void TcsSocketDriver::TraceElapsed(uint64_t start, const std::string& sql) const {
  if (!onTraceSQL_) return;
  // The statement as given, with its markers: parameter values never reach the trace.
  Trace(core::IntToStr(int64_t(core::GetTickCount() - start)) + " ms |\t" + sql);
}

bool TcsSocketDriver::DefineFields(db::TcsDriverDataSet* DataSet) {
  if (!DataSet || !DataSet->Connection()) return false;
  TODBCClient& c = *Client(DataSet->Connection());
  // With no columns there is no result set to describe, and false is returned.
  if (c.FieldCount() == 0) return false;
  const TODBCFieldList& defs = c.FieldDefs();
  for (size_t i = 0; i < defs.size(); ++i) {
    const TODBCField& f = defs[i].Field;
    // The definition's position i is passed as the field's index. Its type comes from the
    // gateway's data type name.
    DataSet->AddFieldDefinition(f.Name, FieldTypeFromName(f.DataType), f.Precision, f.ReadOnly,
                                static_cast<int>(i), f.Required, f.Size);
  }
  return true;
}

bool TcsSocketDriver::FetchRow(db::TcsDriverDataSet* DataSet, db::TRecordBuffer Buffer) {
  if (!DataSet || !DataSet->Connection()) return false;
  TDataSetStore store(*this, *DataSet, Buffer);
  // The layout is rebuilt for each row, so field list changes between fetches are taken into
  // account.
  return Client(DataSet->Connection())->FetchRow(store.Layout(), store);
}

void TcsSocketDriver::CloseCursor(core::TcsConnection* Connection) {
  // No request is sent while the driver is being destroyed.
  if (!Connection || Destroying()) return;
  try {
    Client(Connection)->ClearStatement();
  } catch (...) {
    // Discarding a result is best effort; a broken connection shows at its next command.
  }
}

void TcsSocketDriver::Prepare(const std::string& SQL, db::TcsDriverDataSet* DataSet) {
  if (!DataSet) return;
  // The statement is registered on the dataset's own connection. A later Execute of the prepared
  // dataset sends only values over that same connection.
  DataSetClient(*DataSet).PrepareStatement(SQL);
}

void TcsSocketDriver::Unprepare(db::TcsDriverDataSet* DataSet) {
  if (DataSet && DataSet->Connection()) CloseCursor(DataSet->Connection());
}

void TcsSocketDriver::ExecuteBatch(const core::TStringList& Statements) {
  if (Statements.Count() == 0) return;
  // A single statement goes through Execute, so it is timed and traced. Two or more go as one
  // batch without a trace.
  if (Statements.Count() == 1) {
    Execute(Statements[0], nullptr, nullptr);
    return;
  }
  Current().ExecBatch(Statements);
}

void TcsSocketDriver::ExecStoredProc(const std::string& ProcName, core::TStringList& Params) {
  // Params is passed by address, so the call may change the caller's list.
  Current().CallProc(ProcName, &Params);
}

}  // namespace gateway
